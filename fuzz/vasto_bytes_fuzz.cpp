// vasto's fold over a file's bytes (FoldM80Bytes, mcode/byte_fold.h), the
// one the program runs on a file whose lines are their ASCII bytes, against
// the fold over the same file's lines and their save (FoldM80Lines and
// SavedBytes, the program's way for every other file): the input is the
// file, mark, breaks and all, and both must write the same bytes. A file
// whose bytes are not its text (UTF-16) must be loaded through the lines
// as TStringList loads it. Neither may raise anything but EEncodingError for
// a file that does not decode, and that both alike.
#include <string>

#include "byte_fold.h"
#include "file_rewrite.h"
#include "fold.h"
#include "fuzz_util.h"
#include "string_list.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::HideDisplay();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  TStringList document;
  bool decodes = true;
  try {
    LoadFromBytes(document, file);
  } catch (const EEncodingError&) {
    decodes = false;
  }
  try {
    const FileRewrite rewrite = FileRewrite::FromBytes(file);
    FUZZ_CHECK(decodes, std::string("the bytes were read although the document refused them"));
    FoldM80Lines(document);
    const std::string want = SavedBytes(document);
    if (rewrite.AsBytes()) {
      const std::string got =
          rewrite.SavedBytes([&](FileRewrite::Out& out) { FoldM80Bytes(rewrite.Content(), out); });
      FUZZ_CHECK(got == want, "want " + want + "\ngot  " + got);
    } else {
      TStringList viaRewrite;
      rewrite.LoadInto(viaRewrite);
      FoldM80Lines(viaRewrite);
      FUZZ_CHECK(SavedBytes(viaRewrite) == want, std::string("the lines loaded from the bytes read differ"));
    }
  } catch (const EEncodingError&) {
    FUZZ_CHECK(!decodes, std::string("the bytes were refused although the document took them"));
  } catch (const Exception& failure) {
    FUZZ_CHECK(false, std::string("raised ") + failure.ClassName() + ": " + fuzz::Describe(failure.Message()));
  }
  return 0;
}
