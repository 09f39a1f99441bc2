// The browser has no serial port for a trigger box.
#include "platform/trigger_port.h"

namespace platform {

std::unique_ptr<TriggerPort> OpenTriggerPort(const std::string& name) {
  throw TriggerPortError("トリガーのポート " + name + " を開けません (cannot open the trigger port " + name +
                         "): ブラウザーではトリガーを送れません (a page cannot send triggers)");
}

}  // namespace platform
