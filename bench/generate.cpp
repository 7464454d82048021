// Writes the benchmark's inputs: realistic and adversarial NC programs and
// figure layouts of a given size.
//
//   bench_generate KIND BYTES OUTPUT
//
//   nc            mould programs of 0.5 to 1.5 MB (hundreds in 512 MB): tool
//                 groups of moves between M104 and M80 / M81, each program
//                 with its P line and closed by M30
//   nc-small      the same in programs of about 1 KB: a part file per KB
//   nc-job        the same in programs of about 40 KB (30 to 50 KB), each
//                 tool change with a comment: thousands of programs in a job
//   nc-m80        many M80 lines and no M104 (every M80 searches in vain)
//   nc-m104-m80   all M104 lines first, all M80 lines last
//   layout        figure layouts, each followed by a block of stop and
//                 position lines, with figures in between
//   layout-block  one figure layout followed by one huge block
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class Writer {
 public:
  explicit Writer(const char* path) : file_(std::fopen(path, "wb")) {
    if (file_ == nullptr) {
      std::perror(path);
      std::exit(1);
    }
  }
  ~Writer() {
    Flush();
    std::fclose(file_);
  }
  void Line(const std::string& text) {
    buffer_ += text;
    buffer_ += "\r\n";
    written_ += text.size() + 2;
    if (buffer_.size() > (1u << 20)) Flush();
  }
  unsigned long long Written() const { return written_; }

 private:
  void Flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
  }
  std::FILE* file_;
  std::string buffer_;
  unsigned long long written_ = 0;
};

// A small fixed generator, so the same size always gives the same file.
unsigned Next(unsigned& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 8) & 0xFFFFFF;
}

std::string Coordinate(unsigned& state, const char* axis) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%u.%03u", axis, Next(state) % 500, Next(state) % 1000);
  return text;
}

// One program: its P line, then tool groups of moves, each between an M104
// and an M80 (most with an M81 after it), until it holds about
// programBytes; closed by M30.
void NcProgram(Writer& out, unsigned& state, unsigned program, unsigned long long programBytes, int movesPerGroup,
               bool toolComments = false) {
  const unsigned long long start = out.Written();
  out.Line("%");
  out.Line("P" + std::to_string(program));
  out.Line("(PART " + std::to_string(program) + " PLATE 3MM)");
  out.Line("N10 G90 G54 G17");
  int number = 20;
  do {
    const std::string tool = std::to_string(1 + Next(state) % 12);
    if (toolComments) out.Line("(TOOL " + tool + " MILL D" + std::to_string(2 + Next(state) % 20) + " FLAT)");
    out.Line("N" + std::to_string(number) + " T" + tool + " M6");
    number += 10;
    out.Line("M104");
    const int moves = movesPerGroup / 3 + static_cast<int>(Next(state) % static_cast<unsigned>(movesPerGroup));
    for (int m = 0; m < moves; ++m) {
      out.Line("N" + std::to_string(number) + " G01 " + Coordinate(state, "X") + " " + Coordinate(state, "Y") +
               " F1200");
      number += 10;
    }
    out.Line("M80");
    if (Next(state) % 4 != 0) out.Line("M81");
    out.Line("");
  } while (out.Written() - start < programBytes);
  out.Line("N" + std::to_string(number) + " G00 X0 Y0");
  out.Line("M30");
}

// Mould programs: each of 0.5 to 1.5 MB, so hundreds in 512 MB.
void NcPrograms(Writer& out, unsigned long long size) {
  unsigned state = 1;
  unsigned program = 1000;
  while (out.Written() < size) {
    NcProgram(out, state, program++, (512u << 10) + Next(state) % (1u << 20), 300);
  }
}

// Small programs of about 1 KB: one part file for every kilobyte.
void NcSmallPrograms(Writer& out, unsigned long long size) {
  unsigned state = 3;
  unsigned program = 1000;
  while (out.Written() < size) NcProgram(out, state, program++, 700 + Next(state) % 600, 12);
}

// A job of many parts: programs of 30 to 50 KB, each tool change with a
// comment line, so a job has thousands of programs.
void NcJobPrograms(Writer& out, unsigned long long size) {
  unsigned state = 5;
  unsigned program = 1000;
  while (out.Written() < size) NcProgram(out, state, program++, (30u << 10) + Next(state) % (20u << 10), 40, true);
}

void NcManyM80(Writer& out, unsigned long long size) {
  unsigned state = 2;
  out.Line("%");
  while (out.Written() < size) {
    out.Line("N10 G01 " + Coordinate(state, "X") + " " + Coordinate(state, "Y"));
    out.Line("M80");
    out.Line("M81");
  }
  out.Line("M30");
}

void NcM104ThenM80(Writer& out, unsigned long long size) {
  out.Line("%");
  const unsigned long long half = size / 2;
  while (out.Written() < half) out.Line("M104");
  while (out.Written() < size) out.Line("M80");
  out.Line("M30");
}

void Layouts(Writer& out, unsigned long long size) {
  unsigned state = 3;
  out.Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  out.Line("<sheetLayout name=\"BENCH\">");
  unsigned id = 1;
  while (out.Written() < size) {
    out.Line("  <figureLayout id=\"" + std::to_string(id++) + "\" figure=\"F1\" x=\"" +
             std::to_string(Next(state) % 900) + "\" y=\"" + std::to_string(Next(state) % 900) + "\"/>");
    const int lines = 1 + static_cast<int>(Next(state) % 8);
    for (int l = 0; l < lines; ++l) {
      if (Next(state) % 3 == 0) {
        out.Line("  <stop/>");
      } else {
        out.Line("  <position " + Coordinate(state, "x=\"") + "\" " + Coordinate(state, "y=\"") + "\"/>");
      }
    }
    if (id % 50 == 0) {
      out.Line("  <figure id=\"F" + std::to_string(id) + "\" width=\"50\" height=\"20\">");
      out.Line("    <position x=\"1\" y=\"2\"/>");
      out.Line("    <stop/>");
      out.Line("  </figure>");
    }
  }
  out.Line("</sheetLayout>");
}

void OneBlock(Writer& out, unsigned long long size) {
  unsigned state = 4;
  out.Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  out.Line("<sheetLayout name=\"BENCH\">");
  out.Line("  <figureLayout id=\"1\" figure=\"F1\" x=\"0\" y=\"0\"/>");
  while (out.Written() < size) {
    out.Line("  <position " + Coordinate(state, "x=\"") + "\" " + Coordinate(state, "y=\"") + "\"/>");
    out.Line("  <stop/>");
  }
  out.Line("</sheetLayout>");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_generate KIND BYTES OUTPUT\n");
    return 2;
  }
  const std::string kind = argv[1];
  const unsigned long long size = std::strtoull(argv[2], nullptr, 10);
  Writer out(argv[3]);
  if (kind == "nc") {
    NcPrograms(out, size);
  } else if (kind == "nc-small") {
    NcSmallPrograms(out, size);
  } else if (kind == "nc-job") {
    NcJobPrograms(out, size);
  } else if (kind == "nc-m80") {
    NcManyM80(out, size);
  } else if (kind == "nc-m104-m80") {
    NcM104ThenM80(out, size);
  } else if (kind == "layout") {
    Layouts(out, size);
  } else if (kind == "layout-block") {
    OneBlock(out, size);
  } else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  return 0;
}
