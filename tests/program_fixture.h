// A fresh program over plain-data controls, as right after start-up.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "matrix/matrix_text_file.h"
#include "surface/surface.h"

namespace tramelle::testing {

// Loads the 2x2 rank matrix 0 2 / 3 1 as the custom matrix, so that every
// command of the table has what it needs.
inline void LoadSmallCustomMatrix(Program& program) {
  ASSERT_TRUE(ParseMatrixText("0 2\n3 1\n", program.CustomMatrix).ok());
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetLevels(std::u16string red, std::u16string green, std::u16string blue) {
    panel.SetBoxText(kRedLevelBox, red);
    panel.SetBoxText(kGreenLevelBox, green);
    panel.SetBoxText(kBlueLevelBox, blue);
  }
  void SetSize(std::u16string size) { panel.SetBoxText(kMatrixSizeBox, size); }
  Status Press(int id) { return OnCommand(program, id, 0); }

  // Replaces the photograph with a picture of one colour.
  void UseFlatPicture(ColourWord colour, int width = 16, int height = 16) {
    Surface flat(width, height);
    flat.Fill(colour);
    program.ReplacePicture(flat);
  }

  PanelState panel;
  Program program{panel};
};

}  // namespace tramelle::testing
