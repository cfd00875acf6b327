#pragma once
#include <QString>
#include <QStringList>

namespace vyr {

struct MainWindows;

// A small driver that operates the main window from a script, for end-to-end tests of the whole
// program in the lab. The script file is named by the environment variable VYR_GUI_SCRIPT; without
// it nothing happens. One command per line, run in order; blank lines and lines starting with "#"
// are skipped:
//   click NAME              click the button NAME
//   set NAME TEXT           put TEXT (rest of the line, may be empty) into the edit NAME
//   select NAME INDEX       choose item INDEX of the drop-down box NAME as the operator would
//   check NAME 0|1          set the check box or radio button NAME
//   row INDEX               click row INDEX of the device list
//   row-mac MAC             click the row that shows MAC ("02 77 01 01 00 00"; any cell's text)
//   wait-rows COUNT         wait until the device list holds COUNT rows
//   wait-message KEY        wait until the message panel shows the text of KEY (alone, or within a
//                           longer text that says more: which module, what next)
//   wait-edit NAME TEXT     wait until the edit NAME shows TEXT
//   grab FILE               save a picture of the window (see "window") to FILE (PNG)
//   language                switch the language as the menu item does
//   menu NAME               trigger the menu item NAME (mniApplySelected, ...)
//   window NAME             later commands find their controls in the window NAME (Tfrm_Apply,
//                           Tfrm_Backup; Tfrm_Main for the main window again)
//   select-all              select every row of the device list
//   wait-enabled NAME       wait until the control NAME is enabled
//   wait-text NAME TEXT     wait until the label NAME shows TEXT (spaces at either end aside)
//   wait-file PATH          wait until the file PATH exists (a signal from the test around the program)
//   answer ok|yes|no|cancel wait for a modal message box of the main window and press that button;
//                           its text is printed ("box: TEXT ANSWER")
// A question of a fleet window ("Change the settings of N modules?") is answered yes and printed.
//   close                   close the main window (saves program.ini); the program ends
// A wait that is not met within 10 s, or a name that no control carries, ends the program with
// exit code 3 and a message on stderr.
void StartScriptFromEnvironment(MainWindows& windows);

// The same with the script's lines given.
void StartScript(MainWindows& windows, const QStringList& lines);

} // namespace vyr
