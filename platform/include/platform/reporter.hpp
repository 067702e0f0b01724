// How every part of the installer reports to the operator: it appends texts
// (CP932, each carrying its own "\r\n" where it wants a line break) to the
// progress text and then refreshes the dialog, so the panel shows them.
// The dialog implements this; tests use RecordingReporter.
//
// The dialog may hold reports that follow one another closely for a moment
// (a few hundredths of a second) and draw them together.  A step that is
// about to wait or ask (a program waited for, a question) calls Show(); a
// loop of many steps calls Tick() between them, so that what it holds does
// not wait for the next report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace deziza::platform {

class Reporter {
 public:
  // Adds length bytes of text to the progress text; nothing in between.
  virtual void Append(const char* text, std::size_t length) = 0;
  // Writes the dialog's texts (headline, progress text) into its controls.
  virtual void Refresh() = 0;
  // Everything appended so far is on screen when this returns.
  virtual void Show() {}
  // A moment between two steps: reports held long enough are shown.
  virtual void Tick() {}

  void Append(std::string_view text) { Append(text.data(), text.size()); }
  // One report: append, then refresh.
  void Report(std::string_view text) {
    Append(text);
    Refresh();
  }

 protected:
  ~Reporter() = default;
};

// Keeps what was appended; Refreshed() is the text as of the last Refresh().
class RecordingReporter final : public Reporter {
 public:
  using Reporter::Append;
  void Append(const char* text, std::size_t length) override { text_.append(text, length); }
  void Refresh() override {
    refreshed_ = text_;
    ++refresh_count_;
  }
  const std::string& Text() const noexcept { return text_; }
  const std::string& Refreshed() const noexcept { return refreshed_; }
  int RefreshCount() const noexcept { return refresh_count_; }

 private:
  std::string text_;
  std::string refreshed_;
  int refresh_count_ = 0;
};

}  // namespace deziza::platform
