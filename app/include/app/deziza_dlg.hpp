// The installer dialog (template IDD_DEZIZA_DIALOG): headline, progress panel,
// install and exit buttons.  Every part of the installer reports through it
// as a platform::Reporter.
#pragma once

#include <windows.h>

#include <string>

#include "app/drawing_pace.hpp"
#include "app/progress_panel.hpp"
#include "platform/dialog.hpp"
#include "platform/reporter.hpp"

class CDezizaDlg : public deziza::platform::Dialog, public deziza::platform::Reporter {
 public:
  CDezizaDlg();
  ~CDezizaDlg() override;

  // Reporter: add to the progress text / write headline and progress text
  // into their controls.  The run keeps the dialog from taking messages, so
  // the panel is drawn here, at the pace of app::DrawingPace (at most every
  // 50 ms, and after a drawing of d ms not before 9 d ms have passed).
  using Reporter::Append;
  void Append(const char* text, std::size_t length) override;
  void Refresh() override;
  void Show() override;
  void Tick() override;

  const std::string& Headline() const noexcept { return headline_; }
  const std::string& ProgressText() const noexcept { return progress_text_; }

 protected:
  void DoDataExchange(deziza::platform::DataExchange& dx) override;
  BOOL OnInitDialog() override;
  bool OnPaint() override;
  HICON OnQueryDragIcon() override;
  bool OnCommand(int id, int notify_code, HWND control) override;
  std::string ErrorCaption() const override;

  // The install button (and Enter): one update run, while no other
  // installer's run goes on (app/run_lock.hpp).  The button is disabled for
  // the length of the run; a run that completes leaves it so.
  void OnInstallClicked();
  // The dialog's caption, which the box of a refused press shares.
  std::string Caption() const;

 private:
  HICON icon_;
  std::string headline_;
  std::string progress_text_;
  // What the controls were last given, so a report adds only what is new.
  std::string shown_headline_;
  deziza::app::ProgressPanel panel_;
  bool running_ = false;           // a run is under way (it may be waiting for a program)
  deziza::app::DrawingPace pace_;  // when the panel is drawn during a run
  void ShowHeld();
};
