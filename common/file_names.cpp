/*
 * Takes paths apart and rebuilds them as text, and answers questions about files and folders
 * through the platform layer. The text operations depend only on the path and the delimiter set
 * passed in, and the disk checks boil the platform's detailed answers down to yes or no.
 * MakeFolderPath joins both halves: it cuts off parents as text until it meets a folder that
 * exists, then creates the missing ones on the way back.
 */
#include "file_names.h"

#include <vector>

#include "failure_texts.h"
#include "failures.h"
#include "platform.h"

namespace {

bool IsPathDelimiter(char16_t unit, const NameDelimiters& delims) {
  // The test against 0 keeps a U+0000 in a name from matching an absent second delimiter.
  return unit == delims.path || (delims.alsoPath != 0 && unit == delims.alsoPath);
}

bool IsNameDelimiter(char16_t unit, const NameDelimiters& delims) {
  return IsPathDelimiter(unit, delims) || (delims.drive != 0 && unit == delims.drive);
}

// Index of the last path or drive delimiter, or npos.
size_t LastDelimiter(const Text& path, const NameDelimiters& delims) {
  // i stays one above the index looked at, since an unsigned index could not step below 0 to end
  // the loop.
  for (size_t i = path.size(); i > 0; --i) {
    if (IsNameDelimiter(path[i - 1], delims)) return i - 1;
  }
  return Text::npos;
}

}  // namespace

Text ReplaceExtension(const Text& name, const Text& newExtension, const NameDelimiters& delims) {
  for (size_t i = name.size(); i > 0; --i) {
    const char16_t unit = name[i - 1];
    // Whichever comes first from the end decides: in D:\nc.old\JOB12 the backslash is met before
    // the stop, so the extension is appended.
    if (unit == u'.') return name.substr(0, i - 1) + newExtension;
    if (IsNameDelimiter(unit, delims)) break;
  }
  return name + newExtension;
}

Text NamePart(const Text& path, const NameDelimiters& delims) {
  const size_t last = LastDelimiter(path, delims);
  return last == Text::npos ? path : path.substr(last + 1);
}

Text FolderPart(const Text& path, const NameDelimiters& delims) {
  const size_t last = LastDelimiter(path, delims);
  return last == Text::npos ? Text() : path.substr(0, last + 1);
}

Text EnsureTrailingDelimiter(const Text& path, const NameDelimiters& delims) {
  if (!path.empty() && IsPathDelimiter(path.back(), delims)) return path;
  return path + delims.path;
}

Text DropTrailingDelimiter(const Text& path, const NameDelimiters& delims) {
  if (!path.empty() && IsPathDelimiter(path.back(), delims)) return path.substr(0, path.size() - 1);
  return path;
}

Text HoldingFolder(const Text& path, const NameDelimiters& delims) {
  size_t end = path.size();
  while (end > 1 && IsPathDelimiter(path[end - 1], delims)) --end;
  size_t last = Text::npos;
  for (size_t i = end; i > 0; --i) {
    if (IsPathDelimiter(path[i - 1], delims)) {
      last = i - 1;
      break;
    }
  }
  // For C:P1 no path delimiter is found and drive is 1, so the first two characters, C:, are the
  // folder.
  const size_t drive = delims.drive != 0 ? path.find(delims.drive) : Text::npos;
  if (last == Text::npos) return drive != Text::npos && drive < end ? path.substr(0, drive + 1) : Text(u".");
  // A root keeps its delimiter: the first character, or the one after a drive.
  const bool root = last == 0 || (drive != Text::npos && last == drive + 1);
  // C:\P1 has last 2 and drive 1, a root, so three characters stay; C:\nc\P1 has last 5, which
  // leaves C:\nc.
  return path.substr(0, root ? last + 1 : last);
}

Text CollapsedPath(const Text& path, const NameDelimiters& delims) {
  // The drive stays in front; every delimiter after it starts a part.
  const size_t start = delims.drive != 0 && path.size() >= 2 && path[1] == delims.drive ? 2 : 0;
  // The parts are views into path, not copies, so path must stay unchanged until they are joined.
  std::vector<TextView> parts;
  // at may equal the size: that last round sees an empty part, which is dropped like the others.
  for (size_t at = start; at <= path.size();) {
    size_t next = at;
    while (next < path.size() && !IsPathDelimiter(path[next], delims)) ++next;
    const TextView part = TextView(path).substr(at, next - at);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  Text collapsed = path.substr(0, start);
  for (const TextView part : parts) collapsed.append(1, delims.path).append(part);
  // An empty path has no parts, so the first test spares it the call to back(), which needs at
  // least one character.
  if (parts.empty() || IsPathDelimiter(path.back(), delims)) collapsed += delims.path;
  return collapsed;
}

bool IsExistingFile(const Text& name) {
  using platform::EntryError;
  const platform::Attributes attributes = platform::GetAttributes(name);
  if (attributes.error != EntryError::None) {
    if (attributes.error == EntryError::FileNotFound || attributes.error == EntryError::PathNotFound ||
        attributes.error == EntryError::InvalidName) {
      // These errors settle the matter; any other one leaves open whether the entry exists.
      return false;
    }
    // Locked or access denied: the folder's listing may still show the entry.
    const platform::FoundEntry entry = platform::FindEntry(name);
    return entry.found && !entry.folder;
  }
  if (!attributes.reparse) return !attributes.folder;
  if (attributes.folder) return false;
  // A link to a file counts only when its target can be reached.
  const platform::OpenAnswer opened = platform::TryOpenForReading(name, false);
  // A sharing violation still proves that the target is there, merely held open elsewhere.
  return opened.ok || opened.error == EntryError::SharingViolation;
}

bool IsExistingFolder(const Text& name) {
  const platform::Attributes attributes = platform::GetAttributes(name);
  if (attributes.error != platform::EntryError::None) return false;
  if (!attributes.reparse) return attributes.folder;
  // The link's own attributes do not show whether its target can be reached, so opening it comes
  // first.
  if (!platform::TryOpenForReading(name, true).ok) return false;
  return attributes.folder;
}

bool MakeFolder(const Text& name) { return platform::CreateFolder(name); }

bool IsSameFile(const Text& first, const Text& second) { return platform::SameFile(first, second); }

void RefuseInputAsTarget(const Text& target, const Text& input) {
  if (!IsSameFile(target, input)) return;
  throw EFCreateError(InputAsTargetFailureText(target));
}

bool MakeFolderPath(const Text& name) {
  if (name.empty()) {
    throw EInOutError(FolderFailureText(name), 3);
  }
  Text folder = DropTrailingDelimiter(name, kSystemDelimiters);
  // Without drives the root stands where a drive would: keep it rather than
  // let it turn into an empty name that can be neither found nor made.
  if (folder.empty() && kSystemDelimiters.drive == 0) folder = name;
  if (IsExistingFolder(folder)) return true;
  const Text parent = FolderPart(folder, kSystemDelimiters);
  // Ends the climb: a name under three characters, such as ab, or one that is its own parent is
  // created directly.
  if (folder.size() < 3 || parent == folder) return MakeFolder(folder);
  if (!MakeFolderPath(parent)) return false;
  // Reached only once the parent exists. The answer is no when something other than a folder
  // already has this name.
  return MakeFolder(folder);
}
