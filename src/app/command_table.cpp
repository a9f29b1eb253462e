#include "app/command_table.h"

#include <algorithm>
#include <array>

#include "app/commands.h"
#include "app/control_ids.h"

namespace tramelle {
namespace {

constexpr auto kCommandTable = std::to_array<CommandRow>({
    {kOrderedDitherCommand, "ordered",
     "Ordered dither: Bayer matrix of the typed size (3, 6 or a power of two up to 64)", nullptr,
     CommandKind::kMethod, true, OrderedDitherBands},
    {kMonochromeDitherCommand, "mono", "Ordered dither of the grey picture (Bayer matrix)", nullptr,
     CommandKind::kMethod, true, MonochromeDitherBands},
    {kShowSourceCommand, "source", "Show the source picture", ShowSourcePicture,
     CommandKind::kPicture},
    {kClusterDot4Command, "cluster4", "Clustered-dot ordered dither, 4x4 matrix", nullptr,
     CommandKind::kMethod, true, ClusterDot4Bands},
    {kClusterDot8Command, "cluster8", "Clustered-dot ordered dither, 8x8 matrix", nullptr,
     CommandKind::kMethod, true, ClusterDot8Bands},
    {kRandomMatrixCommand, "random-matrix", "Random threshold matrix of the typed size (1..64)",
     nullptr, CommandKind::kMethod, true, RandomMatrixBands},
    {kSupercellSelect3Command, "select3", "Random choice of a 3x3 matrix for every tile", nullptr,
     CommandKind::kMethod, false, SupercellSelect3Bands},
    {kWhiteNoiseCommand, "white-noise", "White-noise (random) thresholds, one per pixel", nullptr,
     CommandKind::kMethod, false, WhiteNoiseBands},
    {kThresholdViewCommand, "matrix-view", "Show the threshold matrix as text", ShowThresholdMatrix,
     CommandKind::kView},
    {kGreyPictureCommand, "grey", "Turn the source picture grey for good", ConvertSourceToGrey,
     CommandKind::kPicture},
    {kIndexViewCommand, "index-view", "Show the matrix's ranks as text", ShowIndexMatrixDialog,
     CommandKind::kView},
    {kSupercellSelect2Command, "select2", "Random choice of a 2x2 matrix for every tile", nullptr,
     CommandKind::kMethod, false, SupercellSelect2Bands},
    {kDiagonalTile5Command, "tile5", "Diagonal threshold ramp, 5 steps", nullptr,
     CommandKind::kMethod, false, DiagonalTile5Bands},
    {kDiagonalTile8Command, "tile8", "Diagonal threshold ramp, 8 steps", nullptr,
     CommandKind::kMethod, false, DiagonalTile8Bands},
    {kCombiScreenCommand, "supercell", "Supercell screen of 20 levels", nullptr,
     CommandKind::kMethod, false, CombiScreenBands},
    {kSupercellViewCommand, "supercell-view", "Show the supercell pattern as text",
     ShowSupercellPattern, CommandKind::kView},
    {kModifiedRandomCommand, "modified-random", "Smoothed random threshold field",
     ModifiedRandomPress, CommandKind::kMethod, false, ModifiedRandomBands},
    {kBlueNoise16Command, "blue16", "Blue-noise threshold matrix, 16x16 (void and cluster)",
     nullptr, CommandKind::kMethod, true, BlueNoise16Bands},
    {kBlueNoise32Command, "blue32", "Blue-noise threshold matrix, 32x32 (void and cluster)",
     nullptr, CommandKind::kMethod, true, BlueNoise32Bands},
    {kBlueNoise64Command, "blue64", "Blue-noise threshold matrix, 64x64 (void and cluster)",
     nullptr, CommandKind::kMethod, true, BlueNoise64Bands},
    {kCustomMatrixCommand, "custom", "The matrix loaded from a text file (--matrix FILE)", nullptr,
     CommandKind::kMethod, true, CustomMatrixBands},
    {kFloydSteinbergCommand, "floyd-steinberg", "Error diffusion, Floyd-Steinberg (4 neighbours)",
     RunFloydSteinberg, CommandKind::kMethod, false, nullptr, false},
    {kJarvisJudiceNinkeCommand, "jarvis", "Error diffusion, Jarvis-Judice-Ninke (12 neighbours)",
     RunJarvisJudiceNinke, CommandKind::kMethod, false, nullptr, false},
    {kStuckiCommand, "stucki", "Error diffusion, Stucki (12 neighbours)", RunStucki,
     CommandKind::kMethod, false, nullptr, false},
    {kAtkinsonCommand, "atkinson", "Error diffusion, Atkinson (6 neighbours, 3/4 of the error)",
     RunAtkinson, CommandKind::kMethod, false, nullptr, false},
    {kBurkesCommand, "burkes", "Error diffusion, Burkes (7 neighbours, two rows)", RunBurkes,
     CommandKind::kMethod, false, nullptr, false},
    {kSierraCommand, "sierra", "Error diffusion, Sierra (10 neighbours, three rows)", RunSierra,
     CommandKind::kMethod, false, nullptr, false},
    {kSierraLiteCommand, "sierra-lite", "Error diffusion, Sierra Lite (3 neighbours)",
     RunSierraLite, CommandKind::kMethod, false, nullptr, false},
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
