/*
 * Checks the functions that take path text apart and put it together, using tables of inputs with
 * their exact results. The delimiter set is an argument, so Windows and POSIX rules are both
 * tested in the same build. Under the Windows set, backslash and slash both separate folders and a
 * drive's colon can end the folder part; under the POSIX set only the slash counts, and the other
 * two are ordinary characters. Each loop labels its row and uses non-fatal checks, so one wrong
 * row does not hide those after it.
 */
#include "file_names.h"

#include <gtest/gtest.h>

namespace {

// The extension runs from the last dot to the end, but only if that dot comes after the last
// delimiter. The new extension brings its own dot, and an empty one just removes the old.
TEST(ReplaceExtension, WindowsNames) {
  struct Case { const char* what; Text name, ext, want; };
  // In D:\nc.old\JOB12 the only dot lies before the last backslash, so .tap is appended and the
  // folder stays whole. In JOB.12.NC only .NC goes, giving JOB.12.tap. A trailing dot counts as an
  // empty extension and is replaced, so no double dot appears.
  const Case cases[] = {
      {"program to settings",  u"C:\\Tools\\korbel.exe", u".ini", u"C:\\Tools\\korbel.ini"},
      {"plain",                u"D:\\nc\\JOB12.NC",      u".tap", u"D:\\nc\\JOB12.tap"},
      {"drop it",              u"D:\\nc\\JOB12.NC",      u"",     u"D:\\nc\\JOB12"},
      {"drop it, bare name",   u"JOB12.NC",              u"",     u"JOB12"},
      {"none to replace",      u"D:\\nc\\JOB12",         u".tap", u"D:\\nc\\JOB12.tap"},
      {"dot in folder",        u"D:\\nc.old\\JOB12",     u".tap", u"D:\\nc.old\\JOB12.tap"},
      {"trailing dot",         u"D:\\nc\\JOB12.",        u".tap", u"D:\\nc\\JOB12.tap"},
      {"two dots, last goes",  u"D:\\nc\\JOB.12.NC",     u".tap", u"D:\\nc\\JOB.12.tap"},
      {"only an extension",    u".NC",                   u"",     u""},
      {"after the drive",      u"C:JOB12",               u".tap", u"C:JOB12.tap"},
      {"slash is a delimiter", u"D:/nc.old/JOB12",       u".tap", u"D:/nc.old/JOB12.tap"},
      {"slashes throughout",   u"Z:/jobs/x.d/A",         u".tap", u"Z:/jobs/x.d/A.tap"},
      {"slash, extension",     u"Z:/jobs/x.d/A.NC",      u".tap", u"Z:/jobs/x.d/A.tap"},
      {"both delimiters",      u"D:\\nc.old/x.d\\A",     u".tap", u"D:\\nc.old/x.d\\A.tap"},
      {"slash after the dot",  u"D:\\nc.old/JOB12",      u".tap", u"D:\\nc.old/JOB12.tap"},
      {"empty name",           u"",                      u".tap", u".tap"},
      {"case kept",            u"a.Ini",                 u".INI", u"a.INI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, ReplaceExtension(c.name, c.ext, kWindowsDelimiters));
  }
}

TEST(ReplaceExtension, PosixNames) {
  struct Case { const char* what; Text name, ext, want; };
  // With the backslash ordinary, /nc.old\JOB12 is one name in the root: its last dot is the one
  // after nc, and everything from there is replaced, giving /nc.tap. A name such as .NC is all
  // extension, so dropping it leaves just the folder.
  const Case cases[] = {
      {"program to settings",  u"/opt/tools/korbel",  u".ini", u"/opt/tools/korbel.ini"},
      {"plain",                u"/nc/JOB12.NC",       u".tap", u"/nc/JOB12.tap"},
      {"drop it",              u"/nc/JOB12.NC",       u"",     u"/nc/JOB12"},
      {"dot in folder",        u"/nc.old/JOB12",      u".tap", u"/nc.old/JOB12.tap"},
      {"hidden file",          u"/home/u/.NC",        u"",     u"/home/u/"},
      {"backslash is ordinary", u"/nc.old\\JOB12",    u".tap", u"/nc.tap"},
      {"colon is ordinary",    u"C:JOB.12",           u".tap", u"C:JOB.tap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, ReplaceExtension(c.name, c.ext, kPosixDelimiters));
  }
}

// NamePart and FolderPart split at the same place: together they give the path back.
TEST(NameAndFolderPart, WindowsNames) {
  struct Case { const char* what; Text path, name, folder; };
  // The split comes after the last delimiter of either kind, so D:\nc/JOB12.NC divides at the
  // slash. The folder keeps that delimiter, without which the two parts would not join back into
  // the path. C:JOB12.NC divides after the colon, because such a name is relative to the current
  // folder of drive C.
  const Case cases[] = {
      {"full path",        u"D:\\nc\\JOB12.NC", u"JOB12.NC",     u"D:\\nc\\"},
      {"after the drive",  u"C:JOB12.NC",       u"JOB12.NC",     u"C:"},
      {"bare name",        u"JOB12.NC",         u"JOB12.NC",     u""},
      {"ends with \\",     u"D:\\nc\\",         u"",             u"D:\\nc\\"},
      {"slash path",       u"D:/nc/JOB12.NC",   u"JOB12.NC",     u"D:/nc/"},
      {"slash after \\",   u"D:\\nc/JOB12.NC",  u"JOB12.NC",     u"D:\\nc/"},
      {"\\ after slash",   u"D:/nc\\JOB12.NC",  u"JOB12.NC",     u"D:/nc\\"},
      {"ends with /",      u"D:/nc/",           u"",             u"D:/nc/"},
      {"root as /",        u"/",                u"",             u"/"},
      {"root",             u"\\",               u"",             u"\\"},
      {"empty",            u"",                 u"",             u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.name, NamePart(c.path, kWindowsDelimiters));
    EXPECT_EQ(c.folder, FolderPart(c.path, kWindowsDelimiters));
  }
}

TEST(NameAndFolderPart, PosixNames) {
  struct Case { const char* what; Text path, name, folder; };
  // Neither colon nor backslash divides here: C:JOB12 is a bare name with an empty folder, and
  // /nc\JOB12 divides only after its leading slash.
  const Case cases[] = {
      {"full path",           u"/nc/JOB12.NC",  u"JOB12.NC",   u"/nc/"},
      {"bare name",           u"JOB12.NC",      u"JOB12.NC",   u""},
      {"ends with /",         u"/nc/",          u"",           u"/nc/"},
      {"root",                u"/",             u"",           u"/"},
      {"colon is ordinary",   u"C:JOB12",       u"C:JOB12",    u""},
      {"backslash is ordinary", u"/nc\\JOB12",  u"nc\\JOB12",  u"/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.name, NamePart(c.path, kPosixDelimiters));
    EXPECT_EQ(c.folder, FolderPart(c.path, kPosixDelimiters));
  }
}

// A path that already ends in a delimiter of either kind is left alone by EnsureTrailingDelimiter;
// otherwise a backslash is added, even to a path written with slashes. DropTrailingDelimiter
// removes at most one character.
TEST(TrailingDelimiter, WindowsNames) {
  struct Case { const char* what; Text path, ensured, dropped; };
  // An empty path becomes the root when a delimiter is ensured, and the root becomes empty when
  // one is dropped, so callers must treat both cases with care. The colon does not count here,
  // unlike in NamePart: C: gains a backslash and has nothing to drop.
  const Case cases[] = {
      {"without",          u"D:\\nc",      u"D:\\nc\\",      u"D:\\nc"},
      {"with",             u"D:\\nc\\",    u"D:\\nc\\",      u"D:\\nc"},
      {"two, one goes",    u"D:\\nc\\\\",  u"D:\\nc\\\\",    u"D:\\nc\\"},
      {"empty",            u"",            u"\\",            u""},
      {"only a delimiter", u"\\",          u"\\",            u""},
      {"slash is a delimiter", u"D:\\nc/", u"D:\\nc/",      u"D:\\nc"},
      {"\\ is the one written", u"D:/nc", u"D:/nc\\",       u"D:/nc"},
      {"slash, then \\", u"D:/nc/\\",   u"D:/nc/\\",       u"D:/nc/"},
      {"only a slash",     u"/",           u"/",             u""},
      {"drive is no path delimiter", u"C:", u"C:\\",         u"C:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both calls start from the same path, not from each other's result.
    EXPECT_EQ(c.ensured, EnsureTrailingDelimiter(c.path, kWindowsDelimiters));
    EXPECT_EQ(c.dropped, DropTrailingDelimiter(c.path, kWindowsDelimiters));
  }
}

TEST(TrailingDelimiter, PosixNames) {
  struct Case { const char* what; Text path, ensured, dropped; };
  const Case cases[] = {
      {"without",          u"/tmp",        u"/tmp/",         u"/tmp"},
      {"with",             u"/tmp/",       u"/tmp/",         u"/tmp"},
      {"two, one goes",    u"/tmp//",      u"/tmp//",        u"/tmp/"},
      {"empty",            u"",            u"/",             u""},
      {"root",             u"/",           u"/",             u""},
      {"backslash is ordinary", u"/tmp\\", u"/tmp\\/",       u"/tmp\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.ensured, EnsureTrailingDelimiter(c.path, kPosixDelimiters));
    EXPECT_EQ(c.dropped, DropTrailingDelimiter(c.path, kPosixDelimiters));
  }
}

TEST(HoldingFolder, PosixNames) {
  struct Case { const char* what; Text path, want; };
  // Unlike DropTrailingDelimiter, this ignores every trailing delimiter: /tmp/JOB12// is held by
  // /tmp. The result ends in a delimiter only when it is the root itself. A path without a folder,
  // even an empty one, gives a dot for the current folder, so the result is never empty.
  const Case cases[] = {
      {"file in a folder",      u"/tmp/JOB12/P1", u"/tmp/JOB12"},
      {"trailing delimiter",    u"/tmp/JOB12/",   u"/tmp"},
      {"two trailing",          u"/tmp/JOB12//",  u"/tmp"},
      {"in the root",           u"/P1",           u"/"},
      {"the root",              u"/",             u"/"},
      {"bare name",             u"P1",            u"."},
      {"empty",                 u"",              u"."},
      {"relative",              u"nc/P1",         u"nc"},
      {"backslash is ordinary", u"/nc\\P1",       u"/"},
      {"colon is ordinary",     u"C:P1",          u"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, HoldingFolder(c.path, kPosixDelimiters));
  }
}

TEST(HoldingFolder, WindowsNames) {
  struct Case { const char* what; Text path, want; };
  // C:\P1 must keep its backslash, since C: alone means the current folder on that drive, which is
  // the right answer only for C:P1.
  const Case cases[] = {
      {"file in a folder",  u"C:\\nc\\P1",  u"C:\\nc"},
      {"slash",             u"C:/nc/P1",    u"C:/nc"},
      {"in the drive root", u"C:\\P1",      u"C:\\"},
      {"after the drive",   u"C:P1",        u"C:"},
      {"bare name",         u"P1",          u"."},
      {"root of the drive", u"\\P1",        u"\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, HoldingFolder(c.path, kWindowsDelimiters));
  }
}

TEST(CollapsedPath, PosixNames) {
  struct Case { const char* what; Text path, want; };
  // In /a/./b//../c the dot and the empty part vanish and the double dot takes b away, leaving
  // /a/c. A double dot at the root has nothing to remove and is dropped. A trailing delimiter
  // survives, but /a/b/. ends without one. Only parts that are exactly one or two dots are
  // special, so ..b and .c stay.
  const Case cases[] = {
      {"dots and empty parts", u"/a/./b//../c", u"/a/c"},
      {"trailing delimiter",   u"/a/b/",        u"/a/b/"},
      {"trailing dot",         u"/a/b/.",       u"/a/b"},
      {"up to the root",       u"/a/..",        u"/"},
      {"never above it",       u"/../a",        u"/a"},
      {"the root",             u"/",            u"/"},
      {"empty",                u"",             u"/"},
      {"dots in a name",       u"/a/..b/.c",    u"/a/..b/.c"},
      {"backslash is ordinary", u"/a\\..\\b",   u"/a\\..\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, CollapsedPath(c.path, kPosixDelimiters));
  }
}

TEST(CollapsedPath, WindowsNames) {
  struct Case { const char* what; Text path, want; };
  // The drive and its backslash are a floor that a double dot cannot pass. Slashes are rewritten
  // as backslashes here, whereas FolderPart and EnsureTrailingDelimiter keep them as given. A path
  // without a drive does not gain one.
  const Case cases[] = {
      {"dots",               u"C:\\a\\.\\..\\b", u"C:\\b"},
      {"never above the drive", u"C:\\..",       u"C:\\"},
      {"slashes become \\",  u"C:/a//b/",        u"C:\\a\\b\\"},
      {"without a drive",    u"\\a\\..\\b",      u"\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, CollapsedPath(c.path, kWindowsDelimiters));
  }
}

}  // namespace
