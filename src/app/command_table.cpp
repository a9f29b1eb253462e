/*
 * Holds one constant table that ties a command id to its command-line name, its texts and the
 * functions that carry it out, and answers lookups in it by id or by name. The rows stand in
 * ascending id order, which the binary search by id depends on, and no two share a name, so a
 * search by name has one answer; both rules are checked while compiling. A lookup hands out a
 * pointer to the row itself, or null for an unknown command, and the code that runs a press
 * decides from the row's fields which function to call.
 */
#include "app/command_table.h"

#include <algorithm>
#include <array>

#include "app/commands.h"
#include "app/control_ids.h"

namespace tramelle {
namespace {

// A row has an operation, bands or both. With bands alone, Press runs the renderer over the whole
// picture. The views and the two kPicture commands have an operation alone, so PressForBands
// refuses them. Modified random and the error diffusion methods have both: Press takes the
// operation, and a streamed run takes the bands. A field that a row leaves out keeps its default
// from CommandRow. A new row goes where its id falls in the order, not simply at the end, and
// needs a name no other row uses; its fields must follow the order in which CommandRow declares
// them.
constexpr auto kCommandTable = std::to_array<CommandRow>({
    {.id = kOrderedDitherCommand,
     .cli_name = "ordered",
     .description =
         "Ordered dither: Bayer matrix of the typed size (3, 6 or a power of two up to 64)",
     .literature_name = "Bayer",
     .writes_matrix_store = true,
     .bands = OrderedDitherBands},
    {.id = kMonochromeDitherCommand,
     .cli_name = "mono",
     .description = "Ordered dither of the grey picture (Bayer matrix)",
     .literature_name = "Bayer on the grey picture",
     .writes_matrix_store = true,
     .bands = MonochromeDitherBands},
    {.id = kShowSourceCommand,
     .cli_name = "source",
     .description = "Show the source picture",
     .literature_name = "Source picture",
     .operation = ShowSourcePicture,
     .kind = CommandKind::kPicture},
    {.id = kClusterDot4Command,
     .cli_name = "cluster4",
     .description = "Clustered-dot ordered dither, 4x4 matrix",
     .literature_name = "Clustered dot 4×4",
     .writes_matrix_store = true,
     .bands = ClusterDot4Bands},
    {.id = kClusterDot8Command,
     .cli_name = "cluster8",
     .description = "Clustered-dot ordered dither, 8x8 matrix",
     .literature_name = "Clustered dot 8×8",
     .writes_matrix_store = true,
     .bands = ClusterDot8Bands},
    {.id = kRandomMatrixCommand,
     .cli_name = "random-matrix",
     .description = "Random threshold matrix of the typed size (1..64)",
     .literature_name = "Random threshold matrix",
     .writes_matrix_store = true,
     .bands = RandomMatrixBands},
    {.id = kSupercellSelect3Command,
     .cli_name = "select3",
     .description = "Random choice of a 3x3 matrix for every tile",
     .literature_name = "Random 3×3 matrix per tile",
     .bands = SupercellSelect3Bands},
    {.id = kWhiteNoiseCommand,
     .cli_name = "white-noise",
     .description = "White-noise (random) thresholds, one per pixel",
     .literature_name = "White noise",
     .bands = WhiteNoiseBands},
    {.id = kThresholdViewCommand,
     .cli_name = "matrix-view",
     .description = "Show the threshold matrix as text",
     .literature_name = "Threshold matrix view",
     .operation = ShowThresholdMatrix,
     .kind = CommandKind::kView},
    {.id = kGreyPictureCommand,
     .cli_name = "grey",
     .description = "Turn the source picture grey for good",
     .literature_name = "Grey conversion",
     .operation = ConvertSourceToGrey,
     .kind = CommandKind::kPicture},
    {.id = kIndexViewCommand,
     .cli_name = "index-view",
     .description = "Show the matrix's ranks as text",
     .literature_name = "Index matrix view",
     .operation = ShowIndexMatrixDialog,
     .kind = CommandKind::kView},
    {.id = kSupercellSelect2Command,
     .cli_name = "select2",
     .description = "Random choice of a 2x2 matrix for every tile",
     .literature_name = "Random 2×2 matrix per tile",
     .bands = SupercellSelect2Bands},
    {.id = kDiagonalTile5Command,
     .cli_name = "tile5",
     .description = "Diagonal threshold ramp, 5 steps",
     .literature_name = "Diagonal line screen, 5 steps",
     .bands = DiagonalTile5Bands},
    {.id = kDiagonalTile8Command,
     .cli_name = "tile8",
     .description = "Diagonal threshold ramp, 8 steps",
     .literature_name = "Diagonal line screen, 8 steps",
     .bands = DiagonalTile8Bands},
    {.id = kCombiScreenCommand,
     .cli_name = "supercell",
     .description = "Supercell screen of 20 levels",
     .literature_name = "Supercell screen",
     .bands = CombiScreenBands},
    {.id = kSupercellViewCommand,
     .cli_name = "supercell-view",
     .description = "Show the supercell pattern as text",
     .literature_name = "Supercell pattern view",
     .operation = ShowSupercellPattern,
     .kind = CommandKind::kView},
    {.id = kModifiedRandomCommand,
     .cli_name = "modified-random",
     .description = "Smoothed random threshold field",
     .literature_name = "Modified random",
     .operation = ModifiedRandomPress,
     .bands = ModifiedRandomBands},
    {.id = kBlueNoise16Command,
     .cli_name = "blue16",
     .description = "Blue-noise threshold matrix, 16x16 (void and cluster)",
     .literature_name = "Blue noise 16×16 (void and cluster)",
     .writes_matrix_store = true,
     .bands = BlueNoise16Bands},
    {.id = kBlueNoise32Command,
     .cli_name = "blue32",
     .description = "Blue-noise threshold matrix, 32x32 (void and cluster)",
     .literature_name = "Blue noise 32×32 (void and cluster)",
     .writes_matrix_store = true,
     .bands = BlueNoise32Bands},
    {.id = kBlueNoise64Command,
     .cli_name = "blue64",
     .description = "Blue-noise threshold matrix, 64x64 (void and cluster)",
     .literature_name = "Blue noise 64×64 (void and cluster)",
     .writes_matrix_store = true,
     .bands = BlueNoise64Bands},
    {.id = kCustomMatrixCommand,
     .cli_name = "custom",
     .description = "The matrix loaded from a text file (--matrix FILE)",
     .literature_name = "Custom matrix",
     .writes_matrix_store = true,
     .bands = CustomMatrixBands},
    {.id = kFloydSteinbergCommand,
     .cli_name = "floyd-steinberg",
     .description = "Error diffusion, Floyd-Steinberg (4 neighbours)",
     .literature_name = "Floyd–Steinberg",
     .operation = RunFloydSteinberg,
     .bands = FloydSteinbergBands,
     .decides_by_threshold = false,
     .grey_press = FloydSteinbergGrey},
    {.id = kJarvisJudiceNinkeCommand,
     .cli_name = "jarvis",
     .description = "Error diffusion, Jarvis-Judice-Ninke (12 neighbours)",
     .literature_name = "Jarvis–Judice–Ninke",
     .operation = RunJarvisJudiceNinke,
     .bands = JarvisJudiceNinkeBands,
     .decides_by_threshold = false,
     .grey_press = JarvisJudiceNinkeGrey},
    {.id = kStuckiCommand,
     .cli_name = "stucki",
     .description = "Error diffusion, Stucki (12 neighbours)",
     .literature_name = "Stucki",
     .operation = RunStucki,
     .bands = StuckiBands,
     .decides_by_threshold = false,
     .grey_press = StuckiGrey},
    {.id = kAtkinsonCommand,
     .cli_name = "atkinson",
     .description = "Error diffusion, Atkinson (6 neighbours, 3/4 of the error)",
     .literature_name = "Atkinson",
     .operation = RunAtkinson,
     .bands = AtkinsonBands,
     .decides_by_threshold = false,
     .grey_press = AtkinsonGrey},
    {.id = kBurkesCommand,
     .cli_name = "burkes",
     .description = "Error diffusion, Burkes (7 neighbours, two rows)",
     .literature_name = "Burkes",
     .operation = RunBurkes,
     .bands = BurkesBands,
     .decides_by_threshold = false,
     .grey_press = BurkesGrey},
    {.id = kSierraCommand,
     .cli_name = "sierra",
     .description = "Error diffusion, Sierra (10 neighbours, three rows)",
     .literature_name = "Sierra",
     .operation = RunSierra,
     .bands = SierraBands,
     .decides_by_threshold = false,
     .grey_press = SierraGrey},
    {.id = kSierraLiteCommand,
     .cli_name = "sierra-lite",
     .description = "Error diffusion, Sierra Lite (3 neighbours)",
     .literature_name = "Sierra Lite",
     .operation = RunSierraLite,
     .bands = SierraLiteBands,
     .decides_by_threshold = false,
     .grey_press = SierraLiteGrey},
});

// Orders rows by the same key as the comparison in FindCommand; the two have to agree, or the
// check below would vouch for an order the search does not use.
constexpr bool IdBefore(const CommandRow& a, const CommandRow& b) { return a.id < b.id; }
// Stops the build when a row is out of place. With ids 5, 9, 7 a search for 7 could look at 9
// first, turn to the left half and report 7 as missing.
static_assert(std::is_sorted(kCommandTable.begin(), kCommandTable.end(), IdBefore));

// Compares each row with the rows after it, so a pair is met once: three rows give 0-1, 0-2 and
// 1-2. Comparing neighbours alone would not do, because the table is sorted by id and equal names
// could stand far apart.
constexpr bool NamesAreDistinct() {
  for (std::size_t i = 0; i < kCommandTable.size(); ++i) {
    // Starts past i, since a row compared with itself would always count as a duplicate.
    for (std::size_t j = i + 1; j < kCommandTable.size(); ++j) {
      if (kCommandTable[i].cli_name == kCommandTable[j].cli_name) return false;
    }
  }
  return true;
}
// Without this a repeated name would still build, and FindCommandByName would return the earlier
// row, leaving the later one out of reach by name.
static_assert(NamesAreDistinct());

}  // namespace

// The span views the table without copying it; the rows have static storage, so it stays valid for
// the whole run.
std::span<const CommandRow> CommandTable() { return kCommandTable; }

const CommandRow* FindCommand(int id) {
  const auto row = std::lower_bound(kCommandTable.begin(), kCommandTable.end(), id,
                                    [](const CommandRow& r, int key) { return r.id < key; });
  // lower_bound gives the first row whose id is not below the key, which may belong to another
  // command: among ids 5, 7, 9 a search for 8 lands on 9, and the id test turns that into null.
  // The end test has to come first, because a key above the last id yields the end, which must not
  // be dereferenced.
  return row == kCommandTable.end() || row->id != id ? nullptr : &*row;
}

// An id that is not in the table counts as no view, so a false result does not prove that the
// command exists.
bool IsViewCommand(int id) {
  const CommandRow* row = FindCommand(id);
  return row != nullptr && row->kind == CommandKind::kView;
}

// Goes through the rows one by one, as they are not sorted by name. The match is exact, case
// included: "blue16" finds its row, while "Blue16" gives null.
const CommandRow* FindCommandByName(std::string_view name) {
  const auto row = std::find_if(kCommandTable.begin(), kCommandTable.end(),
                                [name](const CommandRow& r) { return r.cli_name == name; });
  return row == kCommandTable.end() ? nullptr : &*row;
}

}  // namespace tramelle
