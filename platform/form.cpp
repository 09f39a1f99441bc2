// Form geometry and Close: the place is the application's; the setters tell it.
#include "platform/form.h"

#include <utility>

#include "platform/application.h"

namespace platform {
namespace {

// Design-time place and client size; every program replaces them at start-up.
constexpr Rect kDesignPlace{192, 107, 192 + 688, 107 + 453};

}  // namespace

TForm::TForm(Application& application)
    : Screen(application.Screen()),
      Canvas(application.Canvas()),
      Timer1(application.TimerClock()),
      application_(application) {
  Timer1.OnTimer = [this] { Timer1Timer(); };
  application_.PlaceForm(kDesignPlace);
}

Rect TForm::ScreenRect() const { return application_.FormPlace(); }

void TForm::Place(int left, int top, int width, int height) {
  const Rect place{left, top, left + width, top + height};
  if (place == ScreenRect()) return;
  application_.PlaceForm(place);
}

void TForm::SetLeft(int v) { Place(v, Top(), Width(), Height()); }
void TForm::SetTop(int v) { Place(Left(), v, Width(), Height()); }
void TForm::SetWidth(int v) { Place(Left(), Top(), v, Height()); }
void TForm::SetHeight(int v) { Place(Left(), Top(), Width(), v); }

void TForm::Mark(SessionMark mark) { application_.Mark(std::move(mark)); }

bool TForm::Recording() const { return application_.HasListener(); }

void TForm::Close() { application_.Terminate(); }

}  // namespace platform
