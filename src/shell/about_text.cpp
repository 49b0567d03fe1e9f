/*
 * Shows a fixed text in a scrolling window and hands the same lines out one at a time. The text is
 * a compile-time table whose line widths are checked by the compiler. The viewer keeps one number
 * as its state, the text line at the top of the page: each pass paints the page from it, reads a
 * key, turns a mouse press into the matching key, and lets that key move the number within its
 * limits. The screen under the window is saved before anything is drawn and brought back when the
 * loop ends.
 */
#include "shell/about_text.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/fixed_text.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

namespace {

// The text as written; every line is shown padded to AboutLineWidth.
constexpr std::array<std::string_view, AboutLineCount> AboutLines = {
    "",
    "                     Disk-Lore!",
    "         Diskette Library and File Register",
    "",
    "  --------------------------------------------------",
    "",
    "  WHAT IT IS",
    "",
    "  Disk-Lore! keeps a catalogue of the files you keep on",
    "  your diskettes.  Each entry ties one file name to the",
    "  package (application) it belongs to, the label of the",
    "  diskette it is on, where it lives on that diskette,",
    "  a few category words, its date and time stamp, and",
    "  two free texts: a Description and the Hardware it",
    "  needs.",
    "",
    "  With the catalogue you can find any file again",
    "  without feeding a pile of diskettes into the drive",
    "  one by one:",
    "",
    "    - load a whole diskette in one pass (Bulk Load)",
    "    - type in, alter, view and remove entries",
    "    - search by package, file, label, location,",
    "      Description, Hardware or category",
    "    - find file names that are on more than one disk",
    "    - scroll through the catalogue sorted by package",
    "      name, by file name or by diskette label",
    "    - keep up to 20 entries on a Tag List",
    "    - print entries and lists, or write them to",
    "      plain ASCII files",
    "    - jot things down in the NotePad, which is kept",
    "      from one run to the next",
    "",
    "  --------------------------------------------------",
    "",
    "  GETTING STARTED",
    "",
    "  From the program's own folder type",
    "",
    "      ./run",
    "",
    "  It builds the program when needed, makes an empty",
    "  catalogue the first time and starts Disk-Lore! in",
    "  it.  The catalogue lives in the folder named by",
    "  DISKLORE_HOME, or by default in",
    "",
    "      ~/.local/share/disklore",
    "",
    "  A new, empty catalogue can also be made by hand:",
    "",
    "      disklore-init FOLDER",
    "",
    "  It refuses to touch a folder that already holds a",
    "  catalogue, so nothing is ever overwritten.",
    "",
    "  The terminal must be at least 80 columns wide and",
    "  25 lines high.  Colours are used when the terminal",
    "  has them; start with MONO for black and white.",
    "",
    "  --------------------------------------------------",
    "",
    "  THE SCREEN",
    "",
    "  Row 2 is the menu bar with its seven menus.  The",
    "  menu under the highlighted title drops down below",
    "  it.  The line at the bottom of the screen is the",
    "  HelpLine: it tells you what the highlighted item",
    "  does, or what to do in the window that is open.",
    "  With the Help Level set to OFF it shows the date",
    "  and time instead.",
    "",
    "  When the Search List is switched on, the words",
    "  \" Search List \" show in the bottom frame, and the",
    "  Files, Search and Listing commands work on the",
    "  Search List instead of the whole catalogue.",
    "",
    "  --------------------------------------------------",
    "",
    "  MOVING THROUGH THE MENUS",
    "",
    "    Left, Right   the previous or next menu; the",
    "                  open menu follows at once",
    "    Up, Down      the previous or next item; both",
    "                  wrap around at the ends",
    "    Enter         open the menu, or run the item",
    "    Esc or F10    close the menu",
    "    a letter      the highlighted letter of a title",
    "                  opens that menu; the highlighted",
    "                  letter of an item runs that item",
    "",
    "  When two items share a letter, the lower one",
    "  answers to it.",
    "",
    "  With a mouse:",
    "",
    "    - click a title to open its menu",
    "    - click an item once to highlight it, and",
    "      again to run it",
    "    - click anywhere outside an open menu to",
    "      close it",
    "    - click the top-left corner of the screen to",
    "      open the NotePad from any screen",
    "",
    "  In every window Esc (or F10) leaves without a",
    "  change, and yes/no questions start on No.",
    "",
    "  --------------------------------------------------",
    "",
    "  HOT KEYS",
    "",
    "  These work from anywhere in the program, inside",
    "  any window or dialog:",
    "",
    "    Alt-N  or F2   open the NotePad",
    "    Alt-S  or F3   save your files and continue",
    "    Alt-Q  or F4   save your files and quit",
    "    Alt-X          save your files and quit",
    "    Alt-T  or F5   show the Tag List",
    "    F1             list of the editor commands",
    "    F10            the same as Esc",
    "",
    "  Hold Alt alone for about a second to see this",
    "  list of hot keys in a window.  Where the terminal",
    "  cannot report Alt on its own, Alt-H shows it.",
    "",
    "  --------------------------------------------------",
    "",
    "  THE NOTEPAD MENU",
    "",
    "  NotePad opens a free-form page of notes.  It is",
    "  saved in the file DISKLORE.NPD when you save or",
    "  quit, and comes back on the next run.  Start the",
    "  program with -NPD to leave the NotePad out.",
    "",
    "  --------------------------------------------------",
    "",
    "  THE FILES MENU",
    "",
    "    View        show every detail of an entry and",
    "                browse from one entry to the next",
    "    New         type in a new package; the form",
    "                starts from the last one entered",
    "    Remove      take entries out of the catalogue",
    "    Alter       change the details of an entry",
    "    Hard Copy   print any or all entries",
    "    Soft Copy   write any or all entries to an",
    "                ASCII file",
    "    Tag List    show the entries you have tagged",
    "    UnTag All   empty the Tag List",
    "",
    "  The Description and the Hardware texts of an",
    "  entry are typed in the built-in editor.  F1 in",
    "  the editor lists its commands.",
    "",
    "  --------------------------------------------------",
    "",
    "  THE BULK LOAD MENU",
    "",
    "    Automatic Mode  load every file of a diskette",
    "                    in one go: give the label and",
    "                    the rest is done for you",
    "    Manual Mode     pick the files you want from",
    "                    the list of the diskette",
    "    Select Drive    drive A: or drive B:",
    "    File Extension  take only files ending in, for",
    "                    example, ZIP, EXE or TXT",
    "",
    "  Bulk Load reads every folder of the diskette.",
    "  The only thing it writes to the diskette is a",
    "  test folder named XXXXX that it removes at once.",
    "  The diskette label is checked against the last",
    "  ten labels used, so the same diskette is not",
    "  loaded twice by mistake.",
    "",
    "  One diskette in Automatic Mode:",
    "",
    "    1. put the diskette in the drive (or point the",
    "       drive's folder at it) and choose Automatic",
    "       Mode",
    "    2. Disk-Lore! checks that the drive is ready and",
    "       reads every folder of the diskette",
    "    3. type the diskette's label",
    "    4. one entry is added for each file found; its",
    "       package name comes from the file name, its",
    "       categories from the extension and the label",
    "    5. the new entries are in every list at once",
    "",
    "  --------------------------------------------------",
    "",
    "  THE SEARCH MENU",
    "",
    "    Search by ...    build a Search List of the",
    "                     entries that match what you",
    "                     are looking for",
    "    Toggle On/Off    work on the Search List or on",
    "                     the whole catalogue",
    "    Duplicate Files  find file names that are in",
    "                     the catalogue more than once",
    "    Load Option      fill the Search List by",
    "                     Package, File or Label Name",
    "",
    "  --------------------------------------------------",
    "",
    "  THE LISTING MENU",
    "",
    "    Package Names  the catalogue by package name",
    "    File Names     the catalogue by file name",
    "    Label Names    the catalogue by diskette label",
    "    Search List    the entries of the Search List",
    "    Export         copy one of the lists to an",
    "                   ASCII file",
    "    Tag List       show the entries you tagged",
    "    UnTag All      empty the Tag List",
    "",
    "  In a list, type the first letters of a name to",
    "  jump to it, and tag the entries you want to keep",
    "  at hand.  Every list wraps around: past the last",
    "  entry comes the first again.",
    "",
    "  --------------------------------------------------",
    "",
    "  THE MISC STUFF MENU",
    "",
    "    Category List    print every category word",
    "    Printer Control  a set-up string for your",
    "                     printer",
    "    Beeper Tone      the pitch of the beep, or none",
    "    Cursor Size      a big or a little cursor",
    "    Mouse Pointer    the character of the pointer",
    "    Database Stats   how full the catalogue and",
    "                     your disk are",
    "    Form Feed        end each report with a form",
    "                     feed, or not",
    "    Help Level       ON: HelpLine texts and the",
    "                     welcome screen; OFF: the date",
    "                     and time on the HelpLine",
    "    About Disk-Lore! this text",
    "",
    "  Settings take effect at once and are written to",
    "  DISKLORE.CFG when you save or quit.",
    "",
    "  --------------------------------------------------",
    "",
    "  THE QUIT MENU",
    "",
    "    Exit to DOS  save your files and leave",
    "    Save Files   save your files and go on",
    "",
    "  Every change to the catalogue itself is on the",
    "  disk the moment it is made.  Saving writes the",
    "  NotePad, the settings and the Tag List.",
    "",
    "  --------------------------------------------------",
    "",
    "  DRIVES",
    "",
    "  Disk-Lore! sees your folders the way a PC sees",
    "  its drives.",
    "",
    "  Drive C: is the catalogue home, the folder the",
    "  program was started in.  All of its own files are",
    "  kept there.",
    "",
    "  Drives A:, B: and D: to Z: are folders that you",
    "  name before starting the program, one variable",
    "  for each drive:",
    "",
    "      DISKLORE_DRIVE_A=/media/floppy",
    "      DISKLORE_DRIVE_B=/mnt/usb",
    "",
    "  A mounted floppy, a USB stick or a folder holding",
    "  a copy of a diskette will all do.  A drive that is",
    "  not set is \"not ready\".  When you start with",
    "  ./run and have not set drive A:, it points at a",
    "  small sample diskette that comes with the program.",
    "",
    "  Names are shown in upper case in the DOS 8.3 form.",
    "  A name that does not fit 8.3 is shown by a short",
    "  name such as LO436D~1.DOC.  Names starting with a",
    "  dot are hidden.",
    "",
    "  --------------------------------------------------",
    "",
    "  FILES IN THE CATALOGUE HOME",
    "",
    "    DISKLORE.DB1   the catalogue entries",
    "    DISKLORE.DB2   their Description and Hardware",
    "                   texts",
    "    DISKLORE.DX1   the category words",
    "    DISKLORE.DX2   entries by package name",
    "    DISKLORE.DX3   entries by file name",
    "    DISKLORE.DX4   entries by diskette label",
    "    DISKLORE.CFG   your settings",
    "    DISKLORE.TAG   the Tag List",
    "    DISKLORE.NPD   the NotePad",
    "    DISKLORE.M01   Description of the last new",
    "                   entry",
    "    DISKLORE.M02   Hardware of the last new entry",
    "    SLIST.DTA      the Search List written out as",
    "                   text",
    "    DISKLORE.TXT   the usual name of an export",
    "",
    "  Keep a copy of the whole folder now and then: it",
    "  is all there is to the catalogue.  Only one run of",
    "  Disk-Lore! can use a catalogue at a time.",
    "",
    "  --------------------------------------------------",
    "",
    "  THE PRINTER",
    "",
    "  Reports go to the printer command \"lp\" unless",
    "  DISKLORE_PRINTER names another one:",
    "",
    "      DISKLORE_PRINTER=/tmp/report.txt",
    "      DISKLORE_PRINTER=\"|lpr -P office\"",
    "",
    "  A path is a file that reports are written to; a",
    "  \"|\" in front starts a command that is fed the",
    "  report.  Start with NO-PRT-CHK to skip the test",
    "  of whether the printer is ready.",
    "",
    "  --------------------------------------------------",
    "",
    "  STARTING OPTIONS",
    "",
    "    ?  or HELP   list the options and stop",
    "    QUICK        no pause after progress messages",
    "    MONO         black and white screen",
    "    MEMORY       show free memory and the number",
    "                 of open windows",
    "    NO-PRT-CHK   do not test the printer first",
    "    -NPD         leave the NotePad out",
    "    VERSION      show the version and stop",
    "    DEBUG        show the start-up steps",
    "",
    "  For example:",
    "",
    "      ./run QUICK MONO",
    "",
    "  --------------------------------------------------",
    "",
    "  LEAVING THE PROGRAM",
    "",
    "  Choose Exit to DOS in the Quit menu, or press",
    "  F4 anywhere, and answer Yes.  When the terminal",
    "  window is closed, Disk-Lore! saves what Exit to",
    "  DOS saves, without asking, so nothing you typed",
    "  is lost.",
    "",
    "  --------------------------------------------------",
    "",
    "  A FEW TIPS",
    "",
    "    - Label every diskette before you load it, and",
    "      write the same label on its sleeve.",
    "    - Use Bulk Load in Automatic Mode for a stack",
    "      of diskettes, and Manual Mode when you only",
    "      want a few files of one.",
    "    - Bulk Load makes category words from the",
    "      file extension and the label; add your own",
    "      in the entry form so searches find them.",
    "    - Switch the Search List off again when you",
    "      want to see the whole catalogue.",
    "    - Database Stats tells you how much room is",
    "      left on the disk of the catalogue home.",
    "",
    "  --------------------------------------------------",
    "",
    "                   Version 1.20",
    "",
    "          Thank you for using Disk-Lore!",
};

// Compares each line's length in bytes with AboutLineWidth; a line of exactly 56 passes. Being
// constexpr, it can run inside the static_assert below. The number of lines is checked by the
// array type instead: more initializers than AboutLineCount do not compile, while fewer compile
// and leave empty lines at the end, so the constant has to be changed together with the text.
constexpr bool AllLinesFit() {
  for (std::string_view line : AboutLines) {
    if (line.size() > AboutLineWidth) return false;
  }
  return true;
}
// The viewer puts each line at column 3, so a text of 56 characters takes columns 3 to 58. The
// window spans columns 12 to 72, which leaves 59 columns between its borders. A wider text needs
// AboutLineWidth and the window's edges changed together.
static_assert(AllLinesFit(), "an About line is wider than the viewer");

// The viewer's window, absolute.
constexpr int ViewLeft = 12, ViewTop = 1, ViewRight = 72, ViewBottom = 22;
// Works out as 1 + 21 / 2 = 11, the halving being integer division. Rows 1 to 10 of the window
// therefore count as its upper half and rows 11 to 22 as its lower half, which is two rows taller.
constexpr int ViewMiddleRow = ViewTop + (ViewBottom - ViewTop) / 2;
// Pause per line while the mouse button scrolls, so a held button scrolls at a readable pace.
constexpr int MouseScrollPauseMs = 60;

void PaintPage(int top) {
  for (int row = 1; row <= AboutPageLines; ++row) {
    PutText(3, row, Palette[PalAboutText], AboutLine(top + row - 1));
  }
  // Row 21, just under the text, tells whether there is more below. Only the exact value
  // AboutLastTop counts as the end, which works because the keys stop there and go no higher. The
  // shorter word needs no clearing: the blank after "end" falls in column 54, on the last letter
  // of "more", and the column after that was blank already.
  PutText(50, AboutPageLines + 1, Palette[PalAboutWindow],
          top == AboutLastTop ? " end " : " more ");
}

}  // namespace

// Turns a line number starting at 1 into an index of the table. The range check has to come before
// the lookup, since operator[] of the array need not check anything: 0 would ask for index -1 and
// 372 for one past the end. Numbers out of range give blanks of the same width as a real line, so
// a caller can draw the result without testing it.
std::string AboutLine(int n) {
  if (n < 1 || n > AboutLineCount) return std::string(AboutLineWidth, ' ');
  return PadTo(AboutLines[n - 1], AboutLineWidth);
}

void ShowAbout() {
  // Has to come before the help line and the window are drawn, so that the saved screen is the one
  // the caller had. The PopScreen after the loop is its partner; a return added in between would
  // leave the saved screen on the stack.
  PushScreen();
  ShowHelp("Use Cursor keys to view scroll screen,   F10 to end...");
  OpenWindow(
      {ViewLeft, ViewTop, ViewRight, ViewBottom, 2, Palette[PalAboutWindow], "About Disk-Lore!"});
  // The number of the text line on the first row. The cases below keep it between 1 and
  // AboutLastTop, so a page has twenty real lines and AboutLine's answer for numbers out of range
  // is not needed here.
  int top = 1;
  KeyCode key;
  do {
    PaintPage(top);
    key = ReadKeyCode();
    // A press and a held button are handled alike, which is what keeps the text scrolling under a
    // held button. Either one is replaced by a plain key code here, so the switch and the loop's
    // end test need to know nothing about the mouse. A hold reported with the mouse outside the
    // window closes the viewer just as a click there does.
    if (key == KeyClick || key == KeyHold) {
      // The mouse position is compared with the window's absolute edges, not with positions inside
      // it. The four comparisons include the edges, so the border belongs to the window: a click
      // on column 12 or row 22 scrolls, and one on column 11 or row 23 closes.
      bool inside = Mouse.MouseCol >= ViewLeft && Mouse.MouseCol <= ViewRight &&
                    Mouse.MouseRow >= ViewTop && Mouse.MouseRow <= ViewBottom;
      if (inside) {
        key = Mouse.MouseRow < ViewMiddleRow ? KeyUp : KeyDown;
        // At 60 ms a line a held button scrolls at most about 16 lines a second, so going from the
        // first page to the last, 351 steps, takes at least 21 seconds. The pause also follows a
        // single click, before the moved page is painted.
        Delay(MouseScrollPauseMs);
        // While the button stays down the reader answers at once without looking for new
        // input, so show the page and take what came in (the release) here.
        WaitForInput(0);
      } else {
        // Handing on Esc, instead of leaving here, takes the click through the loop's only exit,
        // so the screen is restored in one place.
        key = KeyEsc;
      }
    }
    switch (key) {
      case KeyUp:
      case KeyRight:
        top = std::max(top - 1, 1);
        break;
      case KeyPgUp:
        top = top > AboutPageLines + 1 ? top - AboutPageLines : 1;
        break;
      case KeyDown:
      case KeyLeft:
        // The limit is the top of the last page, not the last line, so the final page is full and
        // has no blank rows after the end of the text.
        top = std::min(top + 1, AboutLastTop);
        break;
      case KeyPgDn:
        top = top < AboutLastTop - AboutPageLines ? top + AboutPageLines + 1 : AboutLastTop;
        break;
      case KeyHome:
        top = 1;
        break;
      case KeyEnd:
        top = AboutLastTop;
        break;
      // Other keys, and the Esc that ends the loop, leave top as it is.
      default:
        break;
    }
  } while (key != KeyEsc);
  PopScreen();
}

}  // namespace disklore
