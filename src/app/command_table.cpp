#include "app/command_table.h"

#include <algorithm>
#include <array>

#include "app/commands.h"
#include "app/control_ids.h"

namespace tramelle {
namespace {

constexpr auto kCommandTable = std::to_array<CommandRow>({
    {kOrderedDitherCommand, "ordered",
     "Ordered dither: Bayer matrix of the typed size (3, 6 or a power of two up to 64)",
     RunOrderedDither, CommandKind::kMethod, true, true},
    {kMonochromeDitherCommand, "mono", "Ordered dither of the grey picture (Bayer matrix)",
     RunMonochromeDither, CommandKind::kMethod, true, true},
    {kShowSourceCommand, "source", "Show the source picture", ShowSourcePicture,
     CommandKind::kPicture},
    {kClusterDot4Command, "cluster4", "Clustered-dot ordered dither, 4x4 matrix", RunClusterDot4,
     CommandKind::kMethod, true, true},
    {kClusterDot8Command, "cluster8", "Clustered-dot ordered dither, 8x8 matrix", RunClusterDot8,
     CommandKind::kMethod, true, true},
    {kRandomMatrixCommand, "random-matrix", "Random threshold matrix of the typed size (1..64)",
     RunRandomMatrixDither, CommandKind::kMethod, true, true},
    {kSupercellSelect3Command, "select3", "Random choice of a 3x3 matrix for every tile",
     RunSupercellSelect3, CommandKind::kMethod, false, true},
    {kWhiteNoiseCommand, "white-noise", "White-noise (random) thresholds, one per pixel",
     RunWhiteNoiseDither, CommandKind::kMethod, false, true},
    {kThresholdViewCommand, "matrix-view", "Show the threshold matrix as text", ShowThresholdMatrix,
     CommandKind::kView},
    {kGreyPictureCommand, "grey", "Turn the source picture grey for good", ConvertSourceToGrey,
     CommandKind::kPicture},
    {kIndexViewCommand, "index-view", "Show the matrix's ranks as text", ShowIndexMatrixDialog,
     CommandKind::kView},
    {kSupercellSelect2Command, "select2", "Random choice of a 2x2 matrix for every tile",
     RunSupercellSelect2, CommandKind::kMethod, false, true},
    {kDiagonalTile5Command, "tile5", "Diagonal threshold ramp, 5 steps", RunDiagonalTile5,
     CommandKind::kMethod, false, true},
    {kDiagonalTile8Command, "tile8", "Diagonal threshold ramp, 8 steps", RunDiagonalTile8,
     CommandKind::kMethod, false, true},
    {kCombiScreenCommand, "supercell", "Supercell screen of 20 levels", RunCombiScreenDither,
     CommandKind::kMethod, false, true},
    {kSupercellViewCommand, "supercell-view", "Show the supercell pattern as text",
     ShowSupercellPattern, CommandKind::kView},
    {kModifiedRandomCommand, "modified-random", "Smoothed random threshold field",
     DitherModifiedRandom, CommandKind::kMethod, false, true},
    {kBlueNoise16Command, "blue16", "Blue-noise threshold matrix, 16x16 (void and cluster)",
     RunBlueNoise16, CommandKind::kMethod, true, true},
    {kBlueNoise32Command, "blue32", "Blue-noise threshold matrix, 32x32 (void and cluster)",
     RunBlueNoise32, CommandKind::kMethod, true, true},
    {kBlueNoise64Command, "blue64", "Blue-noise threshold matrix, 64x64 (void and cluster)",
     RunBlueNoise64, CommandKind::kMethod, true, true},
    {kCustomMatrixCommand, "custom", "The matrix loaded from a text file (--matrix FILE)",
     RunCustomMatrix, CommandKind::kMethod, true, true},
    {kFloydSteinbergCommand, "floyd-steinberg", "Error diffusion, Floyd-Steinberg (4 neighbours)",
     RunFloydSteinberg, CommandKind::kMethod, false, false, false},
    {kJarvisJudiceNinkeCommand, "jarvis", "Error diffusion, Jarvis-Judice-Ninke (12 neighbours)",
     RunJarvisJudiceNinke, CommandKind::kMethod, false, false, false},
    {kStuckiCommand, "stucki", "Error diffusion, Stucki (12 neighbours)", RunStucki,
     CommandKind::kMethod, false, false, false},
    {kAtkinsonCommand, "atkinson", "Error diffusion, Atkinson (6 neighbours, 3/4 of the error)",
     RunAtkinson, CommandKind::kMethod, false, false, false},
    {kBurkesCommand, "burkes", "Error diffusion, Burkes (7 neighbours, two rows)", RunBurkes,
     CommandKind::kMethod, false, false, false},
    {kSierraCommand, "sierra", "Error diffusion, Sierra (10 neighbours, three rows)", RunSierra,
     CommandKind::kMethod, false, false, false},
    {kSierraLiteCommand, "sierra-lite", "Error diffusion, Sierra Lite (3 neighbours)",
     RunSierraLite, CommandKind::kMethod, false, false, false},
});

constexpr bool IdBefore(const CommandRow& a, const CommandRow& b) { return a.id < b.id; }
static_assert(std::is_sorted(kCommandTable.begin(), kCommandTable.end(), IdBefore));

constexpr bool NamesAreDistinct() {
  for (std::size_t i = 0; i < kCommandTable.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommandTable.size(); ++j) {
      if (kCommandTable[i].cli_name == kCommandTable[j].cli_name) return false;
    }
  }
  return true;
}
static_assert(NamesAreDistinct());

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommandTable; }

const CommandRow* FindCommand(int id) {
  const auto row = std::lower_bound(kCommandTable.begin(), kCommandTable.end(), id,
                                    [](const CommandRow& r, int key) { return r.id < key; });
  return row == kCommandTable.end() || row->id != id ? nullptr : &*row;
}

bool IsViewCommand(int id) {
  const CommandRow* row = FindCommand(id);
  return row != nullptr && row->kind == CommandKind::kView;
}

const CommandRow* FindCommandByName(std::string_view name) {
  const auto row = std::find_if(kCommandTable.begin(), kCommandTable.end(),
                                [name](const CommandRow& r) { return r.cli_name == name; });
  return row == kCommandTable.end() ? nullptr : &*row;
}

}  // namespace tramelle
