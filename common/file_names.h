// File names and folders.
//
// The name operations are pure text over a set of delimiters: the path
// delimiter, the drive delimiter (or none), a second path delimiter (or none)
// and the extension mark. The Windows set is \ and : with / as the second
// path delimiter (Windows takes / for \, and a file name can never hold
// one); the POSIX set is / alone. kSystemDelimiters is the running
// platform's. Where a delimiter is written, it is always the first path
// delimiter. Characters are compared by exact value; letter case plays no
// part, and a character outside the set (\ and : on POSIX) is ordinary.
#pragma once

#include "text.h"

struct NameDelimiters {
  char16_t path;          // recognised and written
  char16_t drive;         // 0: none
  char16_t alsoPath = 0;  // recognised, never written; 0: none
};
inline constexpr NameDelimiters kWindowsDelimiters{u'\\', u':', u'/'};
inline constexpr NameDelimiters kPosixDelimiters{u'/', 0};
#ifdef _WIN32
inline constexpr NameDelimiters kSystemDelimiters = kWindowsDelimiters;
#else
inline constexpr NameDelimiters kSystemDelimiters = kPosixDelimiters;
#endif

// ReplaceExtension(name, newExtension)
//
// Puts newExtension (with its own full stop, or empty) in place of the last
// name part's extension: the text from the last full stop on, when no
// delimiter follows that full stop. A full stop in a folder name is not an
// extension. (Windows set.)
//
//   C:\Tools\korbel.exe  ".ini"  ->  C:\Tools\korbel.ini
//   D:\nc\JOB12.NC       ""      ->  D:\nc\JOB12
//   D:\nc.old\JOB12      ".tap"  ->  D:\nc.old\JOB12.tap
//   D:\nc\JOB12.         ".tap"  ->  D:\nc\JOB12.tap
//   D:\nc\JOB.12.NC      ".tap"  ->  D:\nc\JOB.12.tap
//   .NC                  ""      ->  (empty)
//   C:JOB12              ".tap"  ->  C:JOB12.tap
//   Z:/jobs/x.d/A        ".tap"  ->  Z:/jobs/x.d/A.tap
//   (empty)              ".tap"  ->  .tap
//
// Pure text: never looks at the disk, never fails.
Text ReplaceExtension(const Text& name, const Text& newExtension,
                      const NameDelimiters& delims = kSystemDelimiters);

// NamePart(path)
//
// The text after the last path or drive delimiter; the whole path when it
// holds neither. (Windows set.)
//
//   D:\nc\JOB12.NC  ->  JOB12.NC
//   C:JOB12.NC      ->  JOB12.NC
//   JOB12.NC        ->  JOB12.NC
//   D:\nc\          ->  (empty)
//   D:/nc/JOB12.NC  ->  JOB12.NC
//
// Never fails.
Text NamePart(const Text& path, const NameDelimiters& delims = kSystemDelimiters);

// FolderPart(path)
//
// The text up to and including the last path or drive delimiter; empty when
// the path holds neither. (Windows set.)
//
//   D:\nc\JOB12  ->  ‹D:\nc\›
//   C:JOB12      ->  C:
//   JOB12        ->  (empty)
//
// Never fails.
Text FolderPart(const Text& path, const NameDelimiters& delims = kSystemDelimiters);

// EnsureTrailingDelimiter(path)
//
// The path when it ends with a path delimiter, else the path followed by
// the first one. (Windows set.)
//
//   ‹D:\nc›   ->  ‹D:\nc\›
//   ‹D:\nc\›  ->  ‹D:\nc\›
//   ‹›        ->  ‹\›
//   ‹D:/nc/›  ->  ‹D:/nc/›
//   ‹D:/nc›   ->  ‹D:/nc\›
//   ‹C:›      ->  ‹C:\›
//
// Never fails.
Text EnsureTrailingDelimiter(const Text& path, const NameDelimiters& delims = kSystemDelimiters);

// DropTrailingDelimiter(path)
//
// The path without its last character when that is a path delimiter; one
// delimiter at most goes. (Windows set.)
//
//   ‹D:\nc\›   ->  ‹D:\nc›
//   ‹D:/nc/›   ->  ‹D:/nc›
//   ‹D:\nc\\›  ->  ‹D:\nc\›
//   ‹\›       ->  ‹›
//   ‹C:›       ->  ‹C:›
//
// Never fails.
Text DropTrailingDelimiter(const Text& path, const NameDelimiters& delims = kSystemDelimiters);

// HoldingFolder(path)
//
// The folder that holds the last name part, as a name to open: the path
// before the last path delimiter, trailing delimiters aside. A root (the
// first delimiter, or the one after a drive) stays whole; a path without a
// folder gives the current one. (POSIX set, and Windows set below.)
//
//   /tmp/JOB12/P1   ->  /tmp/JOB12
//   /tmp/JOB12/     ->  /tmp
//   /P1             ->  /
//   /               ->  /
//   P1              ->  .
//   nc/P1           ->  nc
//   C:\nc\P1        ->  C:\nc    (Windows set)
//   C:\P1           ->  ‹C:\›
//   C:P1            ->  C:
//
// Pure text: never looks at the disk, never fails.
Text HoldingFolder(const Text& path, const NameDelimiters& delims = kSystemDelimiters);

// CollapsedPath(path)
//
// An absolute path spelled as GetFullPathNameW spells it: "." parts and
// empty parts go, ".." takes the part before it away but never the root,
// one trailing delimiter stays. Links are not looked at. (POSIX set, and
// Windows set below.)
//
//   /a/./b//../c    ->  /a/c
//   /a/b/           ->  /a/b/
//   /a/b/.          ->  /a/b
//   /a/..           ->  /
//   /../a           ->  /a
//   (empty)         ->  /
//   C:\a\.\..\b     ->  C:\b   (Windows set)
//   C:\..           ->  ‹C:\›
//
// Pure text: never looks at the disk, never fails.
Text CollapsedPath(const Text& path, const NameDelimiters& delims = kSystemDelimiters);

// IsExistingFile(name)
//
// Whether name is a file, judging a link by its target.
//
//   a file, a link to a readable file, a file held open by another program  ->  yes
//   a folder, a missing name, a name in a missing folder                     ->  no
//   a wildcard pattern (* or ?), an empty name                               ->  no
//   a link to a folder, a dangling link                                      ->  no
//
// Never fails: anything that goes wrong counts as no.
bool IsExistingFile(const Text& name);

// IsExistingFolder(name)
//
// Whether name is a folder, judging a link by its target: a link to a folder
// counts when the folder can be opened; a dangling link does not.
//
// Never fails: anything that goes wrong counts as no.
bool IsExistingFolder(const Text& name);

// MakeFolder(name)
//
// Creates one folder with the platform's default access rights; yes when it
// was created. No when it exists already, its parent is missing or the name
// is empty. Never fails.
bool MakeFolder(const Text& name);

// IsSameFile(first, second)
//
// Whether both names lead to one existing file, whatever the spelling:
// D:\nc\A.NC and D:\nc\.\a.nc, a link and its target. No when either is
// missing. Never fails.
bool IsSameFile(const Text& first, const Text& second);

// RefuseInputAsTarget(target, input)
//
// Raises the create failure for target when it is the input itself
// (IsSameFile), before anything is written: saving there would replace the
// file the run promised to keep, as korbel's part in its own output folder or
// a test run's NAME.tap over an input named NAME.tap would.
//
//   D:\nc\A.tap, D:\nc\A.tap         ->  raises EFCreateError:
//       Datei "D:\nc\A.tap" kann nicht erstellt werden. Sie ist die Eingabedatei selbst
//   D:\nc\A.tap, a link to it         ->  raises, as above
//   D:\nc\A.tap, D:\nc\A.NC (or none) ->  returns
void RefuseInputAsTarget(const Text& target, const Text& input);

// MakeFolderPath(name)
//
// Makes the folder and every missing folder above it, outermost first; yes
// when the folder exists afterwards. A folder that exists is not touched,
// also when the name ends with a delimiter. Folders made before a later step
// fails stay.
//
//   c:\a\b\c (only the drive exists)  ->  yes, makes c:\a, c:\a\b, c:\a\b\c
//   c:\temp\JOB12\ (exists)           ->  yes, makes nothing
//   c:\temp\JOB12 (a file of it)      ->  no
//   C:\                               ->  yes (the drive is a folder)
//   \JOB12 (Windows; JOB12 missing)   ->  no: the parent \ becomes empty
//   /JOB12 (POSIX; JOB12 missing)     ->  yes: the root / stands for the drive
//   ab\JOB12 (ab missing)             ->  yes, makes ab, then ab\JOB12
//   temp\JOB12 (temp missing)         ->  raises: the folder part of temp is empty
//
// Raises EInOutError (ErrorCode 3, "Verzeichnis kann nicht erstellt werden"
// CR LF "[" name "]") when it meets an empty name; nothing more is made then.
bool MakeFolderPath(const Text& name);
