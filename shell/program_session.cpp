// One run of a window program: its start, its turns, its end (the summary, the record's end, the
// exit code).
#include "shell/program_session.h"

#include <cstdio>
#include <utility>

#include "platform/interrupt.h"
#include "shell/command_line.h"

namespace shell {

ProgramSession::ProgramSession(RunParts parts, std::string title, std::optional<platform::MarkerSpec> marker,
                               const FormMaker& make_form)
    : parts_(std::move(parts)),
      title_(std::move(title)),
      listener_(parts_.trigger ? static_cast<platform::SessionListener*>(parts_.trigger.get()) : parts_.record.get()) {
  application_ = std::make_unique<platform::Application>(*parts_.backend, title_);
  application_->SetListener(listener_);
  if (marker) application_->SetMarker(*marker);
  form_ = make_form(*application_);
}

// The form before the application, the application before the listeners it tells, the parts in the
// reverse of their order (RunParts: the trigger session, the record, the trigger line, the backend).
ProgramSession::~ProgramSession() {
  form_.reset();
  application_.reset();
  parts_.trigger.reset();
  parts_.record.reset();
  parts_.trigger_line.reset();
  parts_.backend.reset();
}

void ProgramSession::Start() { application_->Start(*form_); }

void ProgramSession::Run() { application_->Run(); }

bool ProgramSession::Turn() { return application_->Turn(); }

std::optional<platform::TimePoint> ProgramSession::NextWake() const { return application_->NextWake(); }

std::optional<platform::FrameDuration> ProgramSession::PlannedPeriod() const { return application_->PlannedPeriod(); }

bool ProgramSession::Ended() const { return application_->Terminated(); }

int ProgramSession::Finish() {
  const int code = application_->ErrorBoxShown() ? kExitAfterErrorBox : kExitOk;
  const std::string presents = application_->PresentSummary();
  if (!presents.empty()) std::fprintf(stderr, "%s: %s\n", title_.c_str(), presents.c_str());
  const int signal = platform::InterruptSignal();
  if (signal != 0) {
    std::fprintf(stderr, "%s: 中断されました (interrupted): %s\n", title_.c_str(),
                 platform::InterruptName(signal).c_str());
    if (listener_) listener_->Interrupted(platform::InterruptName(signal));
  }
  const bool recorded = !listener_ || listener_->End(presents);
  if (signal != 0) return platform::InterruptExitCode(signal);
  return code != kExitOk || recorded ? code : kExitRecordFailed;
}

}  // namespace shell
