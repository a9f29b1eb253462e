#include "app/command_table.h"

#include <algorithm>
#include <array>

#include "app/commands.h"
#include "app/control_ids.h"

namespace tramelle {
namespace {

constexpr auto kCommandTable = std::to_array<CommandRow>({
    {.id = kOrderedDitherCommand,
     .cli_name = "ordered",
     .description =
         "Ordered dither: Bayer matrix of the typed size (3, 6 or a power of two up to 64)",
     .operation = RunOrderedDither,
     .writes_matrix_store = true,
     .renders_in_bands = true},
    {.id = kMonochromeDitherCommand,
     .cli_name = "mono",
     .description = "Ordered dither of the grey picture (Bayer matrix)",
     .operation = RunMonochromeDither,
     .writes_matrix_store = true,
     .renders_in_bands = true},
    {.id = kShowSourceCommand,
     .cli_name = "source",
     .description = "Show the source picture",
     .operation = ShowSourcePicture,
     .kind = CommandKind::kPicture},
    {.id = kClusterDot4Command,
     .cli_name = "cluster4",
     .description = "Clustered-dot ordered dither, 4x4 matrix",
     .operation = RunClusterDot4,
     .writes_matrix_store = true,
     .renders_in_bands = true},
    {.id = kClusterDot8Command,
     .cli_name = "cluster8",
     .description = "Clustered-dot ordered dither, 8x8 matrix",
     .operation = RunClusterDot8,
     .writes_matrix_store = true,
     .renders_in_bands = true},
    {.id = kRandomMatrixCommand,
     .cli_name = "random-matrix",
     .description = "Random threshold matrix of the typed size (1..64)",
     .operation = RunRandomMatrixDither,
     .writes_matrix_store = true,
     .renders_in_bands = true},
    {.id = kSupercellSelect3Command,
     .cli_name = "select3",
     .description = "Random choice of a 3x3 matrix for every tile",
     .operation = RunSupercellSelect3,
     .renders_in_bands = true},
    {.id = kWhiteNoiseCommand,
     .cli_name = "white-noise",
     .description = "White-noise (random) thresholds, one per pixel",
     .operation = RunWhiteNoiseDither,
     .renders_in_bands = true},
    {.id = kThresholdViewCommand,
     .cli_name = "matrix-view",
     .description = "Show the threshold matrix as text",
     .operation = ShowThresholdMatrix,
     .kind = CommandKind::kView},
    {.id = kGreyPictureCommand,
     .cli_name = "grey",
     .description = "Turn the source picture grey for good",
     .operation = ConvertSourceToGrey,
     .kind = CommandKind::kPicture},
    {.id = kIndexViewCommand,
     .cli_name = "index-view",
     .description = "Show the matrix's ranks as text",
     .operation = ShowIndexMatrixDialog,
     .kind = CommandKind::kView},
    {.id = kSupercellSelect2Command,
     .cli_name = "select2",
     .description = "Random choice of a 2x2 matrix for every tile",
     .operation = RunSupercellSelect2,
     .renders_in_bands = true},
    {.id = kDiagonalTile5Command,
     .cli_name = "tile5",
     .description = "Diagonal threshold ramp, 5 steps",
     .operation = RunDiagonalTile5,
     .renders_in_bands = true},
    {.id = kDiagonalTile8Command,
     .cli_name = "tile8",
     .description = "Diagonal threshold ramp, 8 steps",
     .operation = RunDiagonalTile8,
     .renders_in_bands = true},
    {.id = kCombiScreenCommand,
     .cli_name = "supercell",
     .description = "Supercell screen of 20 levels",
     .operation = RunCombiScreenDither,
     .renders_in_bands = true},
    {.id = kSupercellViewCommand,
     .cli_name = "supercell-view",
     .description = "Show the supercell pattern as text",
     .operation = ShowSupercellPattern,
     .kind = CommandKind::kView},
    {.id = kModifiedRandomCommand,
     .cli_name = "modified-random",
     .description = "Smoothed random threshold field",
     .operation = DitherModifiedRandom,
     .renders_in_bands = true},
    {.id = kBlueNoise16Command,
     .cli_name = "blue16",
     .description = "Blue-noise threshold matrix, 16x16 (void and cluster)",
     .operation = RunBlueNoise16,
     .writes_matrix_store = true,
     .renders_in_bands = true},
    {.id = kBlueNoise32Command,
     .cli_name = "blue32",
     .description = "Blue-noise threshold matrix, 32x32 (void and cluster)",
     .operation = RunBlueNoise32,
     .writes_matrix_store = true,
     .renders_in_bands = true},
    {.id = kBlueNoise64Command,
     .cli_name = "blue64",
     .description = "Blue-noise threshold matrix, 64x64 (void and cluster)",
     .operation = RunBlueNoise64,
     .writes_matrix_store = true,
     .renders_in_bands = true},
    {.id = kCustomMatrixCommand,
     .cli_name = "custom",
     .description = "The matrix loaded from a text file (--matrix FILE)",
     .operation = RunCustomMatrix,
     .writes_matrix_store = true,
     .renders_in_bands = true},
    {.id = kFloydSteinbergCommand,
     .cli_name = "floyd-steinberg",
     .description = "Error diffusion, Floyd-Steinberg (4 neighbours)",
     .operation = RunFloydSteinberg,
     .decides_by_threshold = false},
    {.id = kJarvisJudiceNinkeCommand,
     .cli_name = "jarvis",
     .description = "Error diffusion, Jarvis-Judice-Ninke (12 neighbours)",
     .operation = RunJarvisJudiceNinke,
     .decides_by_threshold = false},
    {.id = kStuckiCommand,
     .cli_name = "stucki",
     .description = "Error diffusion, Stucki (12 neighbours)",
     .operation = RunStucki,
     .decides_by_threshold = false},
    {.id = kAtkinsonCommand,
     .cli_name = "atkinson",
     .description = "Error diffusion, Atkinson (6 neighbours, 3/4 of the error)",
     .operation = RunAtkinson,
     .decides_by_threshold = false},
    {.id = kBurkesCommand,
     .cli_name = "burkes",
     .description = "Error diffusion, Burkes (7 neighbours, two rows)",
     .operation = RunBurkes,
     .decides_by_threshold = false},
    {.id = kSierraCommand,
     .cli_name = "sierra",
     .description = "Error diffusion, Sierra (10 neighbours, three rows)",
     .operation = RunSierra,
     .decides_by_threshold = false},
    {.id = kSierraLiteCommand,
     .cli_name = "sierra-lite",
     .description = "Error diffusion, Sierra Lite (3 neighbours)",
     .operation = RunSierraLite,
     .decides_by_threshold = false},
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
