// A tool body for testing the frame: argument 1 names what to do.
//
//   message <text>   shows <text> in the message dialog, then ends normally
//   fail <text>      raises EFOpenError with message <text>
//   oom              runs out of memory
//   throw            raises something that is not a frame failure
//   args             shows the argument count and every argument, one a line
//   descriptors      raises EFOpenError unless descriptors 0, 1 and 2 are open
#include <fcntl.h>

#include <cstddef>
#include <stdexcept>
#include <new>

#include "tool_frame.h"

void ToolMain() {
  const Text command = ArgumentText(1);
  if (command == u"message") {
    ShowToolMessage(ArgumentText(2));
  } else if (command == u"fail") {
    throw EFOpenError(ArgumentText(2));
  } else if (command == u"oom") {
    throw std::bad_alloc();  // what every failed allocation raises (a sanitizer aborts on a real one)
  } else if (command == u"throw") {
    throw std::runtime_error("not a frame failure");
  } else if (command == u"args") {
    Text shown = IntToDecimal(ArgumentCount());
    for (int32_t i = 0; i <= ArgumentCount() + 1; ++i) shown += JoinTexts({u"\n", u"[", ArgumentText(i), u"]"});
    ShowToolMessage(shown);
  } else if (command == u"descriptors") {
    for (int fd = 0; fd <= 2; ++fd) {
      if (fcntl(fd, F_GETFD) == -1) throw EFOpenError(u"descriptor " + IntToDecimal(fd) + u" is closed");
    }
  }
  EndRun();
}
