// Form geometry and Close.
#include "platform/form.h"

#include "platform/application.h"

namespace platform {

TForm::TForm(Application& application)
    : Screen(application.Screen()),
      Canvas(application.Canvas()),
      Timer1([&application] { return application.Now(); }),
      application_(application) {
  Timer1.OnTimer = [this] { Timer1Timer(); };
  Placed();
}

void TForm::Placed() {
  Canvas.SetOrigin(left_, top_);
  application_.FormPlaced(*this);
}

void TForm::SetLeft(int v) {
  if (v == left_) return;
  left_ = v;
  Placed();
}
void TForm::SetTop(int v) {
  if (v == top_) return;
  top_ = v;
  Placed();
}
void TForm::SetWidth(int v) {
  if (v == width_) return;
  width_ = v;
  Placed();
}
void TForm::SetHeight(int v) {
  if (v == height_) return;
  height_ = v;
  Placed();
}

void TForm::Close() { application_.Terminate(); }

}  // namespace platform
