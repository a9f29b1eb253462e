// Any sequence of what a user can do to the panel, on a small picture: box
// texts of any UTF-16 (also past the 30 characters a read takes), presets,
// list notifications, radio buttons, presses of every command and of ids
// without one, right clicks and new pictures. Every loop must end, every
// access stay in bounds, and a refused command change nothing.
//
// Input: two bytes of picture size and two of pixel seed, then actions, each
// an opcode byte and its operands; a missing byte reads as 0.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "fuzz_check.h"
#include "matrix/quantizer.h"
#include "program_snapshot.h"

namespace tramelle {
namespace {

constexpr int kMaxActions = 32;
constexpr int kMaxPictureEdge = 72;  // past the 64 of the largest tile
constexpr int kMaxTextLength = 40;

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool empty() const { return position_ >= bytes_.size(); }
  int Byte() { return empty() ? 0 : bytes_[position_++]; }
  int Word() { return Byte() | Byte() << 8; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

Surface SmallPicture(ByteReader& in) {
  Surface picture(in.Byte() % kMaxPictureEdge + 1, in.Byte() % kMaxPictureEdge + 1);
  std::uint32_t state = static_cast<std::uint32_t>(in.Word());
  for (ColourWord& pixel : picture.Pixels()) {
    state = state * 1664525u + 1013904223u;
    pixel = state >> 8;
  }
  return picture;
}

std::u16string BoxText(ByteReader& in) {
  std::u16string text;
  switch (in.Byte() % 3) {
    case 0: {  // a number, perhaps behind blanks and before junk
      text.append(static_cast<std::size_t>(in.Byte() % 3), u' ');
      for (char c : std::to_string(in.Word() % 301)) text += static_cast<char16_t>(c);
      if (in.Byte() % 2 != 0) text += u'x';
      break;
    }
    case 1: {  // any code units, surrogates included
      const int length = in.Byte() % (kMaxTextLength + 1);
      for (int i = 0; i < length; ++i) text += static_cast<char16_t>(in.Word());
      break;
    }
    default: {  // a run of digits, up to far beyond what fits in 32 bits
      const int length = in.Byte() % (kMaxTextLength + 1);
      for (int i = 0; i < length; ++i) text += static_cast<char16_t>(u'0' + in.Byte() % 10);
      break;
    }
  }
  return text;
}

using Snapshot = testing::ProgramSnapshot;

void Command(Program& program, int id, int code) {
  const Snapshot before(program);
  const Status status = OnCommand(program, id, code);
  if (!status.ok()) {
    FUZZ_CHECK(!status.english().empty() && !status.japanese().empty());
    FUZZ_CHECK(Snapshot(program) == before);
  }
}

void CheckInvariants(const Program& program) {
  FUZZ_CHECK(IsValidMatrixExtent(program.MatrixWidth));
  FUZZ_CHECK(IsValidMatrixExtent(program.MatrixHeight));
  FUZZ_CHECK(program.CanvasSurface.SameSize(program.SourceSurface));
  FUZZ_CHECK(IsValidLevelCount(program.LevelCounts.red));
  FUZZ_CHECK(IsValidLevelCount(program.LevelCounts.green));
  FUZZ_CHECK(IsValidLevelCount(program.LevelCounts.blue));
  FUZZ_CHECK(program.GreyMode == 0);
}

void RunAction(ByteReader& in, PanelState& panel, Program& program) {
  constexpr int kBoxes[] = {kRedLevelBox, kGreenLevelBox, kBlueLevelBox, kMatrixSizeBox};
  switch (in.Byte() % 8) {
    case 0: {
      const int box = kBoxes[in.Byte() % 4];
      panel.SetBoxText(box, BoxText(in));
      break;
    }
    case 1:
      panel.SelectPreset(in.Byte() % 5);
      Command(program, kPresetList, kSelectionChange);
      break;
    case 2:
      Command(program, kPresetList, in.Word());
      break;
    case 3:
      panel.SetGreenEmphasisOn(in.Byte() % 2 != 0);
      break;
    case 4:
      Command(program, CommandTable()[in.Byte() % CommandTable().size()].id, 0);
      break;
    case 5: {
      const int id = in.Word();
      Command(program, id, in.Word());
      break;
    }
    case 6:
      ClearCanvas(program);
      break;
    default:
      program.ReplacePicture(SmallPicture(in));
      break;
  }
}

}  // namespace
}  // namespace tramelle

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tramelle;
  ByteReader in({data, size});
  // The state right after start-up, made once: decoding the built-in
  // photograph would otherwise cost more than the run itself. Its pictures
  // give way to a tiny one, since every run brings its own. Each run starts
  // from a copy, with the panel reset.
  static PanelState panel;
  static const Program start_up = [] {
    Program fresh(panel);
    fresh.ReplacePicture(Surface(1, 1));
    return fresh;
  }();
  panel = PanelState();
  Program program(start_up);
  program.ReplacePicture(SmallPicture(in));
  for (int i = 0; i < kMaxActions && !in.empty(); ++i) {
    RunAction(in, panel, program);
    CheckInvariants(program);
  }
  return 0;
}
