// The program's 63 word identifiers: one table of named constants, the contract with language packs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrom {

// THE table, in the program's order. Each row: the name (the constant is kWord<Name>, and a language pack's
// source file (src/lang/packs/*.words) names the word by <Name>), the identifier, how many format arguments
// the program passes (the runtime's Format conventions: each is a text, written %s in the word), and the role.
// Every identifier has bit 31 set, so "#13#10" in its text stays as it is. High byte: 0x81 captions,
// titles and labels; 0x82 one-line sentences; 0x83 a short fragment; 0x86 message texts.
//
// Decorations the callers add themselves: the Back button shows "< " before its word, the Next button " >"
// after it, progress captions append "...", summary labels ":".
#define KESTROM_WORD_TABLE(X)                                                                               \
  X(OkButton, 0x81004792, 0, "OK button (result 1) of command frames")                                      \
  X(CancelButton, 0x8100BEF5, 0,                                                                            \
    "Cancel button (result 2); cancel-slot button on the download, components, "                            \
    "folder, icons and start pages")                                                                        \
  X(WelcomeCancelButton, 0x81008C1F, 0, "cancel-slot button on the welcome page and before the first page") \
  X(ExitSetupButton, 0x81009C03, 0, "Exit Setup button (result 2); caption of the leave-setup question")    \
  X(CloseButton, 0x8100CAD2, 0, "Close button (result 1)")                                                  \
  X(ClosingApplicationProgress, 0x8100121E, 0,                                                              \
    "progress text while a running application is closed; the "                                             \
    "program appends a blank and the application's title")                                                  \
  X(YesButton, 0x8100AF97, 0, "Yes button (result 6)")                                                      \
  X(NoButton, 0x8100B6D6, 0, "No button (result 7)")                                                        \
  X(OverwriteButton, 0x81004795, 0, "Overwrite button (result 4)")                                          \
  X(RenameButton, 0x8100B3C2, 0, "Rename button (result 1); caption of the new-name prompt")                \
  X(ContinueButton, 0x81005034, 0, "Continue button (result 7)")                                            \
  X(ResumeButton, 0x81004F0D, 0, "Resume button (result 1)")                                                \
  X(WelcomeNextButton, 0x81005E3F, 0, "Next button on the welcome page and before the first page")          \
  X(StopButton, 0x81002A49, 0, "Stop button (result 6)")                                                    \
  X(NextButton, 0x81002000, 0, "Next button of ordinary pages (shown with \" >\" appended)")                \
  X(BackButton, 0x8100257F, 0, "Back button of ordinary pages (shown with \"< \" prepended)")               \
  X(InstallErrorCaption, 0x810012DE, 0, "caption of the install-run error and warning dialogs")             \
  X(RunningApplicationCaption, 0x8100A2A9, 0, "caption of the running-application question")                \
  X(ReplaceFileCaption, 0x8100C174, 0, "caption of the yes/no file question")                               \
  X(UninstallFolderLabel, 0x8100699E, 0,                                                                    \
    "label before the install folder in the uninstall entry's Comments "                                    \
    "(followed by \": \")")                                                                                 \
  X(FileExistsCaption, 0x8100B981, 0, "caption of the file-exists question")                                \
  X(InstallingTitle, 0x8100503A, 0, "title of the installing page (shown with \"...\" appended)")           \
  X(LoadingPackagesProgress, 0x8100F64E, 0, "caption of the package-loading step (\"...\" appended)")       \
  X(InstallTitleAndButton, 0x81004B54, 0,                                                                   \
    "title of the start page and caption of its Next button, which "                                        \
    "begins installing")                                                                                    \
  X(InstallingProgress, 0x8100A12A, 0, "caption of the install step (\"...\" appended)")                    \
  X(FinishButton, 0x810048F4, 0, "cancel-slot button of the finish page (closes the wizard)")               \
  X(InstallSucceededSubtitle, 0x810036AA, 0, "subtitle of the installing page after a successful install")  \
  X(FinishTitle, 0x8100F5CA, 0, "title of the finish page")                                                 \
  X(SummaryComponentsLabel, 0x8100524A, 0, "summary label of the selected components (followed by \":\")")  \
  X(MenuFolderLabel, 0x8100BC9B, 0, "Start Menu folder label on the icons page; summary label")             \
  X(RequiredSuffix, 0x8300C078, 0, "suffix in parentheses after required components")                       \
  X(TypicalMode, 0x8200E98E, 0, "first item of the mode box (typical)")                                     \
  X(AdvancedMode, 0x8200A8E0, 0, "second item of the mode box (advanced)")                                  \
  X(ConnectingProgress, 0x8100C192, 0, "caption when the setup request starts (\"...\" appended)")          \
  X(DontShowAgainCheckBox, 0x8200B1F5, 0, "default text of the message dialog's optional check box")        \
  X(DownloadFailedMessage, 0x86006DC8, 0, "message when downloading failed (warning, OK)")                  \
  X(NewNamePrompt, 0x820099CF, 0, "prompt of the new-name input")                                           \
  X(FolderPageText, 0x820079CF, 1, "folder page text for an ordinary package; %s the product title")        \
  X(FolderPageReinstallText, 0x82008176, 1,                                                                 \
    "folder page text for an update or add-on whose existing folder "                                       \
    "was found; %s the update title")                                                                       \
  X(FolderPageUpdateText, 0x8200831B, 1,                                                                    \
    "folder page text for an update or add-on whose existing folder was "                                   \
    "not found; %s the update title")                                                                       \
  X(IconsPageInstruction, 0x8200ED51, 0, "icons page first instruction line")                               \
  X(IconsPageHint, 0x8200606E, 0, "icons page second instruction line")                                     \
  X(FolderPageTitle, 0x8100EDA9, 0, "title of the folder page")                                             \
  X(IconsPageTitle, 0x810060B5, 0, "title of the icons page")                                               \
  X(ExistingFoldersLabel, 0x810003AB, 0, "icons page label above the existing-folders list")                \
  X(SummaryFolderLabel, 0x810011F7, 0, "summary label of the install folder (followed by \":\")")           \
  X(DesktopShortcutCheckBox, 0x820096FF, 0, "desktop-shortcut check box on the icons page; summary line")   \
  X(StartPageChangeHint, 0x8200043D, 0, "start page line above the summary: how to change settings")        \
  X(StartPageInstallHint, 0x8200AC64, 0, "start page line: how to begin installing")                        \
  X(SummaryLabel, 0x8100BABA, 0, "start page label of the summary (followed by \":\")")                     \
  X(OverwriteQuestion, 0x8600E411, 3,                                                                       \
    "first line of the yes/no overwrite question; %s the existing file's "                                  \
    "path, version and date")                                                                               \
  X(NewFileDetails, 0x8600D11F, 2,                                                                          \
    "second line of the overwrite and rename questions; %s the new file's "                                 \
    "version and date")                                                                                     \
  X(RenameQuestion, 0x86007C39, 3,                                                                          \
    "first line of the rename question, directly followed by NewFileDetails "                               \
    "(so it ends with a line break); %s the existing file's path, version and date")                        \
  X(LeaveSetupQuestion, 0x86005AAC, 0, "leave-setup question (Resume / Exit Setup, warning)")               \
  X(UninstallLogFailedMessage, 0x86008B5A, 0, "install-run message: the uninstall log could not be saved")  \
  X(InstallErrorMessage, 0x86002EE5, 1, "install-run message for other errors; %s the item's display text") \
  X(InstallAbortedSuffix, 0x8600BD8B, 0,                                                                    \
    "added after a line break to an install-run message when the run "                                      \
    "is aborted")                                                                                           \
  X(FileWriteFailedMessage, 0x86003175, 1, "install-run message for error 30; %s the file or link path")    \
  X(FolderCreateFailedMessage, 0x8600DE2A, 1, "install-run message for error 20; %s the folder path")       \
  X(RunningApplicationMessage, 0x86003E97, 2,                                                               \
    "running-application question (OK / Cancel); %s the "                                                   \
    "application's title, given twice")                                                                     \
  X(StopDownloadQuestion, 0x8600E1E1, 0, "leave-setup question on the download page (Stop / Continue)")     \
  X(SelfUpdateFailedMessage, 0x8600F2A4, 0,                                                                 \
    "message when a newer setup program cannot take this one's place "                                      \
    "and the server sent no message of its own (error, Close)")                                             \
  X(ComponentsPageTitle, 0x81007B2A, 0, "title of the components page")

// An X-macro callback: applied to every row, it keeps only the name and identifier and drops the
// argument count and role. For example, the OkButton row becomes an inline constexpr std::uint32_t
// kWordOkButton = 0x81004792. Pasting "kWord" onto the name means the constant and the row name
// can never disagree.
#define KESTROM_WORD_CONSTANT(name, id, arguments, role) inline constexpr std::uint32_t kWord##name = id;
// Expanding the table here defines one constant per row, so adding a row to KESTROM_WORD_TABLE is
// enough to get its constant. Every row must keep four arguments, or this expansion and the row
// expansion below fail to compile.
KESTROM_WORD_TABLE(KESTROM_WORD_CONSTANT)
#undef KESTROM_WORD_CONSTANT

// One row of the table.
struct XWordInfo {
  // The numeric identifier, the same value as the matching kWord constant, since both come from
  // the same row.
  std::uint32_t Id;
  // Made by stringizing the row's first argument, so it points into a string literal with static
  // storage and stays valid for the whole program. It is the exact spelling a words file uses for
  // the word.
  std::string_view Name;  // "OkButton": the constant is kWordOkButton
  // The count compared with what the word's text actually takes when a pack is checked. For
  // example, OverwriteQuestion has 3, so a translation of it needs three text specifiers such as
  // three %s.
  int FormatArguments;    // how many texts the program formats into the word
  // Free text for translators and tools, taken verbatim from the row's last argument; nothing in
  // this header reads it.
  std::string_view Role;
};

// Each row expands to one braced XWordInfo followed by a comma, so the whole table becomes an
// initializer list in table order. The identifier comes first here to match the field order of
// XWordInfo, although the macro rows list the name first.
#define KESTROM_WORD_ROW(name, id, arguments, role) XWordInfo{id, #name, arguments, role},
// Class template argument deduction gives std::array<XWordInfo, N>, with N the number of rows, so
// the array's size follows the table with no count written by hand. The table's order is kept, and
// FindWord and FindWordByName return the first matching row in this order.
inline constexpr std::array kWordTable = {KESTROM_WORD_TABLE(KESTROM_WORD_ROW)};
#undef KESTROM_WORD_ROW

// Pins the row count: adding or removing a row without updating this number stops the build. The
// number also appears in the file's description, which should stay in step.
static_assert(kWordTable.size() == 63, "the program has 63 word identifiers");

namespace internal {
// The shape of a text key: bit 31 set, a category in the top byte, bits 16 to 23 zero; and no identifier
// or name twice.
constexpr bool WordTableIsWellFormed() {
  // Runs at compile time, checking each row and then every later row against it. With 63 rows this
  // is 63 × 62 / 2 = 1953 pair checks, all done by the compiler.
  for (std::size_t i = 0; i < kWordTable.size(); ++i) {
    const std::uint32_t id = kWordTable[i].Id;
    // Rejects an identifier whose bit 31 is clear (mask 0x80000000) or whose bits 16 to 23 are not
    // all zero (mask 0x00FF0000). For example, 0x8100BEF5 passes both tests, while an identifier
    // with any bit set in 0x00FF0000 fails.
    if ((id & 0x80000000u) == 0 || (id & 0x00FF0000u) != 0) return false;
    for (std::size_t j = i + 1; j < kWordTable.size(); ++j) {
      // Comparing only with rows after i covers every pair once. Names are compared as
      // string_views, so the check is exact and case-sensitive: "OkButton" and "okbutton" count as
      // different names.
      if (kWordTable[j].Id == id || kWordTable[j].Name == kWordTable[i].Name) return false;
    }
  }
  // Reached only when every row passes both the shape test and the duplicate test.
  return true;
}
}  // namespace internal
// Makes the checks above a build failure rather than a runtime one. Because duplicates are
// rejected, each identifier and each name match at most one row, so the lookups below cannot be
// ambiguous.
static_assert(internal::WordTableIsWellFormed(), "word identifiers: bit 31 set, bits 16-23 zero, no duplicates");

// The row of `id`, or null when the program does not use that identifier.
constexpr const XWordInfo* FindWord(std::uint32_t id) {
  // A linear scan over the table; being constexpr, it can also run at compile time on a constant
  // identifier. The pointer it returns points into kWordTable and stays valid for the whole
  // program.
  for (const XWordInfo& word : kWordTable) {
    if (word.Id == id) return &word;
  }
  // Null for any identifier not in the table, such as a key that a words file gives in hexadecimal
  // for another application's word.
  return nullptr;
}

// The row called `name` (exactly, "OkButton"), or null.
constexpr const XWordInfo* FindWordByName(std::string_view name) {
  // An exact, case-sensitive match on the stored name; no trimming or case folding is done, so any
  // surrounding blanks must be removed before the call.
  for (const XWordInfo& word : kWordTable) {
    if (word.Name == name) return &word;
  }
  // Null for an unknown name, which lets a caller report an unknown word in a words file instead
  // of guessing.
  return nullptr;
}

}  // namespace kestrom
