// What a session does, told as it happens to whoever keeps a record of it (the record a user asks
// for with --record, and the trigger line of --trigger). The program names what each step shows
// (TForm::Mark); the application adds the times it knows: the tick's deadline, the key's time, and
// when the present was shown. Nothing listens unless a record or a trigger line was asked for; it
// is told of a key as it is read and of a present as it goes out, and of the whole turn once the
// screen was updated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/types.h"

namespace platform {

// One thing a step shows (or one fact of the run), as the program names it.
struct SessionMark {
  SessionMark(std::string event_name, std::string shown = {}, int trial_no = 0, int stimulus_no = 0,
              bool begins_run = false, bool ends_reading_of_stimulus = false)
      : event(std::move(event_name)),
        text(std::move(shown)),
        trial(trial_no),
        stimulus(stimulus_no),
        starts_run(begins_run),
        ends_reading(ends_reading_of_stimulus) {}

  // What the key of this turn belongs to, as the program knows it: its trial and stimulus (0: none),
  // and whether it ends the reading of `stimulus`. Every key a handler sees is marked so; the
  // record names no trial for a key that is not.
  static SessionMark Key(int trial_no, int stimulus_no, bool ends_reading_of_stimulus = false) {
    return SessionMark("key", {}, trial_no, stimulus_no, false, ends_reading_of_stimulus);
  }

  // start_screen (a start: the program's start-up, again after a repaint), blank, cross, word,
  // instruction, sentence, prompt, end_screen; the facts order, seed and trigger; key (see Key).
  std::string event;
  std::string text;   // cp932: what is shown, or the fact
  int trial = 0;      // 0: none
  int stimulus = 0;   // 0: none
  bool starts_run = false;    // this step begins a run (the Enter on the start screen)
  bool ends_reading = false;  // the key of this turn ends the reading of `stimulus`
  int item = -1;              // a word: the item code (0 to 9) whose word it shows (-1: none)

  // A fact of the run (its seed, its order, what its trigger line did) rather than a change of
  // what is shown.
  bool IsFact() const { return event == "seed" || event == "order" || event == "trigger"; }
};

// A code a turn put on the trigger line (--trigger): the code, the trigger line's ticket for it,
// and when it went out on the backend's clock once that is known (none: not sent, the line had
// failed; or not known yet).
struct SentTrigger {
  std::uint8_t code = 0;
  std::uint64_t ticket = 0;
  std::optional<TimePoint> sent;
  bool known = false;  // whether `sent` is what became of it
};

// One turn of the loop that the program marked, or that a key or an error box made.
struct SessionTurn {
  std::optional<TimePoint> deadline;  // a timer tick: when it was due
  std::optional<Word> key;            // a key press: its code ...
  TimePoint key_time{};               // ... and when the window system took it
  std::vector<SessionMark> marks;     // what the program said this turn showed
  std::optional<std::string> box;     // the text of an error box opened in this turn (cp932) ...
  TimePoint box_time{};               // ... and when it was opened
  // When the step was shown: the refresh the display reported it on, when the backend knows it,
  // else when the present returned (none: nothing reached the screen).
  std::optional<TimePoint> presented;
  // The refresh it was shown on and how many refreshes after the one planned for it, when the
  // backend presents on the display's refresh.
  std::optional<std::uint64_t> frame;
  std::uint64_t frames_late = 0;
  // When the refresh its present was planned for was due (none: presented at once). A present
  // shown on it (frames_late 0) was shown when planned, whatever its deadline.
  std::optional<TimePoint> planned;
  // Whether what it showed was on screen for a refresh of its own: false when the next present
  // was shown on the same refresh (it was replaced before the screen showed it alone); none when
  // not known (presented at once, or no report of its refresh).
  std::optional<bool> shown_alone;
  // A timer step on the refresh after another (not after the timer was started afresh by a key or
  // a repaint): the refreshes from the previous step's to its own, as planned and as shown.
  std::optional<std::uint64_t> frames_planned;
  std::optional<std::uint64_t> frames_shown;
  // The trigger codes of the turn: the key's, sent when the program read the key, and the step's,
  // sent at the refresh planned for the step (for its ShownMark).
  std::optional<SentTrigger> key_trigger;
  std::optional<SentTrigger> step_trigger;

  // The mark of what the step shows once its present is up: the last that is no fact and no key
  // (none: the turn shows nothing of its own).
  const SessionMark* ShownMark() const {
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
      if (!mark->IsFact() && mark->event != "key") return &*mark;
    }
    return nullptr;
  }
};

class SessionListener {
 public:
  virtual ~SessionListener() = default;
  // The window is up, and presents go out as `present_source` says (the path, and where their
  // times come from): known only now, once the window system has taken the window.
  virtual void WindowShown(const std::string& present_source) { (void)present_source; }
  // A key was read from the window system (turn.key, turn.key_time), before its handler runs. The
  // listener may note in `turn` what it did then (its trigger code).
  virtual void KeyRead(SessionTurn& turn) { (void)turn; }
  // A turn's present was handed to the backend, for the refresh due at `due`; none: it went out at
  // once, now, or (`reported`) for a refresh not known yet, which its report will tell (Turn). The
  // listener may note in `turn` what it did for it (its trigger code).
  virtual void Presenting(SessionTurn& turn, std::optional<TimePoint> due, bool reported) {
    (void)turn;
    (void)due;
    (void)reported;
  }
  // A turn of the loop, after its present was shown (the display's report, when it gives one).
  virtual void Turn(const SessionTurn& turn) = 0;
  // The loop is about to wait; the next tick is due at `next` (none: nothing is due). A moment to
  // write what was kept, when it is far enough away.
  virtual void Idle(TimePoint now, std::optional<TimePoint> next) = 0;
  // The session ends (Escape, the window closed, a fatal error): writes what was kept, with
  // `present_summary` (how the presents reached the screen; empty when not known), and closes.
  // False when the record could not be written to the end (the user was told when it happened).
  virtual bool End(const std::string& present_summary) = 0;
  // The session was ended by a signal (Ctrl+C, kill): `how` names it. Told just before End.
  virtual void Interrupted(const std::string& how) { (void)how; }
};

}  // namespace platform
