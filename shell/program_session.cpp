// One run of a window program: its start, its turns, its end (the summary, the record's end, the
// exit code).
#include "shell/program_session.h"

#include <cstdio>
#include <utility>

#include "platform/interrupt.h"
#include "shell/command_line.h"

namespace shell {

ProgramSession::ProgramSession(std::unique_ptr<platform::Backend> backend, std::string title,
                               std::unique_ptr<platform::SessionListener> record,
                               std::optional<platform::MarkerSpec> marker, const FormMaker& make_form)
    : backend_(std::move(backend)), title_(std::move(title)), record_(std::move(record)) {
  application_ = std::make_unique<platform::Application>(*backend_, title_);
  application_->SetListener(record_.get());
  if (marker) application_->SetMarker(*marker);
  form_ = make_form(*application_);
}

// The form before the application, the application before the record it tells, the backend last.
ProgramSession::~ProgramSession() = default;

void ProgramSession::Start() { application_->Start(*form_); }

void ProgramSession::Run() { application_->Run(); }

bool ProgramSession::Turn() { return application_->Turn(); }

std::optional<platform::TimePoint> ProgramSession::NextWake() const { return application_->NextWake(); }

bool ProgramSession::Ended() const { return application_->Terminated(); }

int ProgramSession::Finish() {
  const int code = application_->ErrorBoxShown() ? kExitAfterErrorBox : kExitOk;
  const std::string presents = application_->PresentSummary();
  if (!presents.empty()) std::fprintf(stderr, "%s: %s\n", title_.c_str(), presents.c_str());
  const int signal = platform::InterruptSignal();
  if (signal != 0) {
    std::fprintf(stderr, "%s: 中断されました (interrupted): %s\n", title_.c_str(),
                 platform::InterruptName(signal).c_str());
    if (record_) record_->Interrupted(platform::InterruptName(signal));
  }
  const bool recorded = !record_ || record_->End(presents);
  if (signal != 0) return platform::InterruptExitCode(signal);
  return code != kExitOk || recorded ? code : kExitRecordFailed;
}

}  // namespace shell
