// The error box's window.
#include "platform/linux/x11/box_window.h"

#include <stdexcept>
#include <string>

#include "platform/linux/x11/sdl_window.h"
#include "platform/text_codec.h"
#include "platform/text_renderer.h"

namespace platform {

// Defined here because the header only forward-declares TextRenderer, and the unique_ptr member
// needs the complete type to destroy it.
BoxWindow::BoxWindow() = default;

BoxWindow::~BoxWindow() { Close(); }

void BoxWindow::Show(const BoxTexts& texts, const TScreen& screen, SDL_Window* parent) {
  // Made for the first box and kept through Close, so later boxes reuse it.
  if (!text_) text_ = std::make_unique<TextRenderer>();
  up_ = Up{LayOutMessageBox(*text_, screen, texts.caption_cp932, texts.message_cp932)};
  const Surface& face = up_->layout.image.pixels;
  const Rect place = up_->layout.place;
  up_->window = SDL_CreateWindow(Cp932ToUtf8(texts.caption_cp932).c_str(), place.Left, place.Top, face.width,
                                 face.height,
                                 SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                                     SDL_WINDOW_SKIP_TASKBAR);
  if (up_->window == nullptr) throw std::runtime_error(std::string("cannot open the error box: ") + SDL_GetError());
  up_->xwindow = XWindowOf(up_->window);
  // Made modal while still hidden; the picture is copied only after the window is shown, since X
  // keeps no drawing made to an unmapped window.
  SDL_SetWindowModalFor(up_->window, parent);
  SDL_ShowWindow(up_->window);
  Focus();
  CopyToWindow(up_->window, face, face.Bounds());
}

void BoxWindow::Focus() {
  if (!up_) return;
  SDL_RaiseWindow(up_->window);
  SDL_SetWindowInputFocus(up_->window);
}

void BoxWindow::Close() {
  // The window is null here when SDL_CreateWindow failed in Show, which throws with up_ already
  // set.
  if (up_ && up_->window != nullptr) SDL_DestroyWindow(up_->window);
  up_.reset();
}

// Repaints from the picture kept in up_, without laying the box out again.
void BoxWindow::Exposed(::Window xwindow, Rect area) {
  if (up_ && xwindow == up_->xwindow) CopyToWindow(up_->window, up_->layout.image.pixels, area);
}

bool BoxWindow::Is(Uint32 window_id) const { return up_ && window_id == SDL_GetWindowID(up_->window); }

Rect BoxWindow::OkButton() const { return up_ ? up_->layout.image.ok_button : Rect{}; }

}  // namespace platform
