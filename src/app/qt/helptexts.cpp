/*
 * Words the window's methods, controls and Help pages from two sources: a local table with a
 * tooltip and an explanation per method, and the command table with names and one-line
 * descriptions. Lookups go by control or command id. Controls that are not methods are answered
 * first, then the local table, then the command row, so a command without local text still gets
 * words. The methods page runs the title and explanation lookups over every command row. No call
 * leaves state behind, so the functions can be called in any order.
 */
#include "app/qt/helptexts.h"

#include <QStringList>
#include <array>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/qt/classicpanel.h"
#include "base/version.h"

namespace tramelle {
namespace {

// The pointers refer to string literals, which last for the whole run, so nothing here is owned or
// freed. A push button and its command share one id, so a row serves both the control's tooltip
// and the Help page.
struct MethodText {
  int id;
  const char* tooltip;      // one line
  const char* explanation;  // a few lines
};

// to_array counts the rows, so adding one needs no size changed. Row order does not reach the
// methods page, which follows CommandTable(). A lookup stops at the first matching id, so a second
// row with the same id would stay unseen. Long texts are adjacent literals joined without a
// separator: each piece needs its own trailing blank, or two words run together. Sizes and counts
// in the wording are typed by hand and must follow any change to the methods.
constexpr auto kMethodTexts = std::to_array<MethodText>({
    {kOrderedDitherCommand, "Ordered dithering with a Bayer (recursive dispersed-dot) matrix",
     "Bayer ordered dithering. The matrix of the typed size (a power of two up to 64, or 3 or 6) "
     "holds every threshold once, spread so that neighbouring ranks lie far apart; it is laid "
     "over the picture tile by tile. Fine, regular cross-hatch patterns; no randomness."},
    {kMonochromeDitherCommand, "Bayer ordered dithering of the greyscale picture",
     "The same Bayer ordered dithering on the picture's grey values, with the grey weights the "
     "two radio buttons choose (equal, or green emphasised). With equal level counts the result "
     "is grey; with different counts the channels part and colours appear."},
    {kShowSourceCommand, "Show the source picture on the canvas",
     "Copies the picture unchanged onto the canvas."},
    {kClusterDot4Command, "Clustered-dot ordered dithering, 4x4 screen",
     "Clustered-dot ordered dithering: the thresholds grow outwards from the tile's centre, so "
     "dots grow as the tone darkens, as in a halftone screen in print. Coarse but robust."},
    {kClusterDot8Command, "Clustered-dot ordered dithering, 8x8 screen",
     "Clustered-dot ordered dithering with an 8x8 screen: larger dots, more grey levels, a "
     "coarser screen than the 4x4 one."},
    {kRandomMatrixCommand, "Ordered dithering with a random threshold matrix",
     "A matrix of random thresholds of the typed size (1 to 64) laid over the picture tile by "
     "tile. Shows why the arrangement of a Bayer matrix matters: the same thresholds in random "
     "order give clumps and a visible tile."},
    {kSupercellSelect3Command, "Random selection among 3x3 dither matrices for every tile",
     "Every 3x3 tile is dithered with one of six small matrices chosen at random, which breaks "
     "up the regular pattern a single small matrix leaves."},
    {kWhiteNoiseCommand, "Random dithering with white-noise thresholds",
     "Random (white-noise) dithering: every pixel gets its own random threshold. No pattern, "
     "but grainy noise at every scale."},
    {kThresholdViewCommand, "Show the current threshold matrix as text",
     "Opens the thresholds of the last ordered method as a table of numbers."},
    {kGreyPictureCommand, "Turn the source picture grey for good",
     "Replaces the picture by its grey values, with the weights of the last monochrome run, "
     "and shows it."},
    {kIndexViewCommand, "Show the matrix's ranks (index matrix) as text",
     "Opens the ranks of the current matrix, before they were scaled to thresholds."},
    {kSupercellSelect2Command, "Random selection among 2x2 dither matrices for every tile",
     "Every 2x2 tile is dithered with one of four small matrices chosen at random."},
    {kDiagonalTile5Command, "Diagonal line screen, ramp of 5 thresholds",
     "A line screen: along each row the threshold climbs in 5 steps and starts again, each row "
     "shifted, so that the levels form diagonal lines."},
    {kDiagonalTile8Command, "Diagonal line screen, ramp of 8 thresholds",
     "The diagonal line screen with a ramp of 8 steps: more levels, wider lines."},
    {kCombiScreenCommand, "Supercell halftone screen of 20 threshold levels",
     "A supercell screen: a fixed pattern of 20 threshold levels repeating every 20 pixels and "
     "every 5 rows, combining several small cells into one larger cell for more levels."},
    {kSupercellViewCommand, "Show the supercell pattern as text",
     "Opens the supercell screen's base ranks as a table."},
    {kModifiedRandomCommand, "Random dithering with a smoothed threshold field",
     "White-noise thresholds smoothed in one pass, each pulling its unvisited neighbours "
     "towards the middle: the noise loses its lowest frequencies and looks calmer than plain "
     "random dithering."},
    {kBlueNoise16Command, "Ordered dithering with a 16x16 blue-noise matrix (void and cluster)",
     "Blue-noise dithering: a threshold matrix built by the void-and-cluster method, whose dots "
     "of every fill level are spread evenly with no low-frequency clumps and no regular "
     "cross-hatch. 16x16, tiled."},
    {kBlueNoise32Command, "Ordered dithering with a 32x32 blue-noise matrix (void and cluster)",
     "Blue-noise dithering with a 32x32 void-and-cluster matrix: more levels and a less visible "
     "tile than 16x16."},
    {kBlueNoise64Command, "Ordered dithering with a 64x64 blue-noise matrix (void and cluster)",
     "Blue-noise dithering with a 64x64 void-and-cluster matrix: every threshold level present, "
     "the tile hardly visible."},
    {kCustomMatrixCommand, "Ordered dithering with the matrix loaded from a text file",
     "The matrix of the text file loaded with File, Load matrix: ranks 0..N-1 are normalised "
     "like the built-in matrices, other values are used as thresholds 0..255."},
});

// Passes the length along because a string_view need not end in a zero byte. The fields of
// MethodText do end in one and go to QString::fromUtf8 directly.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The methods whose matrix has the size typed in the size box.
bool TakesTypedSize(int id) {
  // Decides only whether MethodTitle names the size. The cluster-dot and blue-noise matrices have
  // the size their command fixes, so a typed size must not appear in their titles.
  return id == kOrderedDitherCommand || id == kMonochromeDitherCommand ||
         id == kRandomMatrixCommand;
}

// Null is an ordinary answer: it sends the caller on to the command table. A pointer that is found
// leads into a constant table and stays valid.
const MethodText* FindMethodText(int id) {
  // By reference, since the address of a copy would dangle once the loop moved on.
  for (const MethodText& text : kMethodTexts)
    if (text.id == id) return &text;
  return nullptr;
}

}  // namespace

// The bare version without the program's name, which AboutText puts in front itself.
QString TramelleVersion() {
  return QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size()));
}

// The boxes, radio buttons and preset list have their texts in the switch, which returns at once
// and so wins over both tables. Any other id leaves the switch and is tried as a command. An id
// found nowhere gives an empty string, which Qt treats as no tooltip.
QString ControlToolTip(int id) {
  switch (id) {
    case kRedLevelBox:
      return QStringLiteral("Number of output levels of red, 2 to 256");
    case kGreenLevelBox:
      return QStringLiteral("Number of output levels of green, 2 to 256");
    case kBlueLevelBox:
      return QStringLiteral("Number of output levels of blue, 2 to 256");
    case kMatrixSizeBox:
      return QStringLiteral(
          "Size of the square threshold matrix: 3, 6 or a power of two (the random matrix "
          "takes 1 to 64)");
    case kEqualWeightRadio:
      return QStringLiteral(
          "Grey conversion for the monochrome method: red, green and blue weighed equally");
    case kGreenEmphasisRadio:
      return QStringLiteral(
          "Grey conversion for the monochrome method: green weighed more, as the eye does");
    // The colour count is the product of the three level counts: 2 x 2 x 2 makes the 8, and 32 x
    // 32 x 32 would make 32,768.
    case kPresetList:
      return QStringLiteral("Colour presets: fill the three level boxes (8 to 32,768 colours)");
    default:
      break;
  }
  if (const MethodText* text = FindMethodText(id)) return QString::fromUtf8(text->tooltip);
  if (const CommandRow* row = FindCommand(id)) {
    return QString::fromUtf8(row->description.data(),
                             static_cast<qsizetype>(row->description.size()));
  }
  return {};
}

// Builds the title from left to right. For the ordered dither command and size 8, "Bayer" gains "
// 8×8", then the dash and the button's caption, then ", size 8". With size 0 only the name and
// caption remain. An unknown id gives an empty title.
QString MethodTitle(int id, int size) {
  const CommandRow* row = FindCommand(id);
  if (row == nullptr) return {};
  // Zero and negative sizes both count as no size, and a size given for a method that does not
  // take one is dropped silently.
  const bool sized = size > 0 && TakesTypedSize(id);
  QString title = FromUtf8(row->literature_name);
  // One arg() fills both places, as it replaces every occurrence of the lowest-numbered marker. It
  // runs on the literal before the append, so a percent sign in the name is never read as a
  // marker.
  if (sized) title += QStringLiteral(" %1×%1").arg(size);
  const QString button = ClassicButtonLabel(id);
  // A command without a classic button ends here. It keeps its "N×N" but gets no ", size N", which
  // belongs to the caption.
  if (button.isEmpty()) return title;
  title += QStringLiteral(" — ") + button;
  if (sized) title += QStringLiteral(", size %1").arg(size);
  return title;
}

// Searches in the same order as the end of ControlToolTip. For a command without a MethodText,
// tooltip and explanation are therefore the same sentence.
QString MethodExplanation(int id) {
  if (const MethodText* text = FindMethodText(id)) return QString::fromUtf8(text->explanation);
  const CommandRow* row = FindCommand(id);
  if (row == nullptr) return {};
  return QString::fromUtf8(row->description.data(),
                           static_cast<qsizetype>(row->description.size()));
}

// The introduction comes first, then one entry per command in the order of CommandTable(): a title
// line with the command-line name, and the explanation below it. The join puts an empty line
// between entries and none after the last.
QString MethodsHelpText() {
  QStringList pages;
  // Equality goes to the upper level: a position of 100 takes the upper level at threshold 100 and
  // the lower one at 101. This wording has to match the comparison the methods make.
  pages << QStringLiteral(
      "Every threshold method decides each pixel's red, green and blue between the two output "
      "levels around the source value: where the value stands between them (its position, "
      "0..255) is compared with the pixel's threshold; below it the lower level, otherwise the "
      "upper one. The methods differ in where the thresholds come from. Error diffusion instead "
      "takes the nearer level and passes the difference on to the neighbours.\n"
      "Hover the canvas to read the threshold and levels of any pixel in the status bar; "
      "tramelle-cli --explain X,Y prints the same. View, Lens (Ctrl+L) lays the threshold "
      "matrix over the zoomed pixels and words the steps of the pixel under its cursor.\n"
      "Each method below is named as the literature names it, with its button's caption "
      "beside it.");
  for (const CommandRow& row : CommandTable()) {
    // Called without a size, so the page reads the same whatever the size box holds.
    pages << MethodTitle(row.id) + "  (tramelle-cli --press " + FromUtf8(row.cli_name) + ")\n" +
                 MethodExplanation(row.id);
  }
  return pages.join(QStringLiteral("\n\n"));
}

// Each entry is a key, a tab, its meaning and a line feed; the tab makes the second column.
// HelpDialog sets its tab stop at 20 widths of "x", and the longest keys here have 18 characters;
// a key wider than the stop would push its meaning out of line. An entry may span several
// literals, but only its last one ends in a line feed. The list is written by hand, so a shortcut
// changed in the window's actions must be changed here too.
QString KeyboardHelpText() {
  return QStringLiteral(
      "Ctrl+O\tOpen a picture (PNG, JPEG, BMP, PPM, GIF, WebP); a file can also be dropped on "
      "the window\n"
      "Ctrl+S\tSave the canvas as PNG, GIF, lossless WebP, BMP or PPM\n"
      "Ctrl+C\tCopy the canvas as an image\n"
      "Ctrl+V\tPaste an image as the picture\n"
      "Ctrl+Shift+C\tCopy the tramelle-cli command that makes the canvas again\n"
      "Ctrl+= or Ctrl++\tZoom in about the view's centre\n"
      "Ctrl+-\tZoom out about the view's centre\n"
      "Ctrl+wheel\tZoom about the pointer\n"
      "Ctrl+0\tActual size (1:1)\n"
      "Ctrl+9\tFit the picture into the view\n"
      "Wheel, Shift+wheel\tScroll up and down, left and right\n"
      "Left drag\tPan the picture\n"
      "Hold \\ (backslash)\tShow the source picture in place of the canvas while held\n"
      "Ctrl+L\tThe lens: the threshold matrix over the pixels at 16x and more, and the steps "
      "of one pixel beside the canvas\n"
      "Arrow keys\tWith the lens on (click the canvas): move the pixel cursor one pixel\n"
      "Shift+arrow keys\tWith the lens on: move the pixel cursor one tile of the matrix\n"
      "Ctrl+R\tResize the picture, and enlarge the canvas (not in --classic)\n"
      "Ctrl+J\tAdjust the tone and the strength, previewed on the canvas (not in --classic)\n"
      "Right click\tClear the canvas\n"
      "Ctrl+Q\tQuit\n"
      "\n"
      "The other shortcuts work with and without --classic. Tab moves the keyboard focus between "
      "the "
      "controls.");
}

// The only marker, %1, takes the version. The line feeds are the layout, and rich text would fold
// them into blanks, so the text has to be shown as plain text.
QString AboutText() {
  return QStringLiteral(
             "Tramelle %1\n"
             "Threshold-matrix (ordered) dithering of a photograph, step by step.\n"
             "\n"
             "The built-in photograph is a portrait of the astronaut Eileen Collins, a NASA "
             "photograph in the public domain (\"No known copyright restrictions\"), as shipped "
             "in the sample data of Debian's package python3-skimage (skimage/data/astronaut.png, "
             "512 x 512), resampled to 400 x 400 with a Lanczos filter.")
      .arg(TramelleVersion());
}

}  // namespace tramelle
