// What the three presentation programs share about their window: the start and end texts, the
// screen cover and the two ways of clearing.
#pragma once

#include <string>

#include "platform/form.h"

namespace shell {

// "Enterキーを押すと実験が始まります" (press Enter to start the experiment), 33 bytes.
extern const std::string kStartMessage;
// "　　実験が終了しました" (the experiment has ended; two ideographic spaces first), 22 bytes.
extern const std::string kEndLine1;
// "実験者の指示をお待ち下さい" (please wait for the experimenter's instructions), 26 bytes.
extern const std::string kEndLine2;

// Places the window so that it covers the screen with a 5-pixel margin all round:
// Left −5, Top −5, Width Screen.Width + 10, Height Screen.Height + 10, in this order.
void ScreenCover(platform::TForm& form);

// Clear as the start-up routines and key handlers do it: Rectangle(Left, Top, Width, Height).
void ClearFromPlace(platform::TForm& form);
// Clear as the tick handlers do it: Rectangle(0, 0, Width, Height).
void ClearClient(platform::TForm& form);

}  // namespace shell
