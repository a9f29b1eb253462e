// Ids of the controls and commands of the control panel.
#pragma once

namespace tramelle {

enum ControlId : int {
  kRedLevelBox = 4000,
  kGreenLevelBox = 4001,
  kBlueLevelBox = 4002,
  kMatrixSizeBox = 4003,
  kPresetList = 5002,
  kEqualWeightRadio = 7001,
  kGreenEmphasisRadio = 7002,
};

enum CommandId : int {
  kOrderedDitherCommand = 6001,
  kMonochromeDitherCommand = 6002,
  kShowSourceCommand = 6003,
  kClusterDot4Command = 6004,
  kClusterDot8Command = 6005,
  kRandomMatrixCommand = 6006,
  kSupercellSelect3Command = 6007,
  kWhiteNoiseCommand = 6008,
  kThresholdViewCommand = 6009,
  kGreyPictureCommand = 6010,
  kIndexViewCommand = 6011,
  kSupercellSelect2Command = 6012,
  kDiagonalTile5Command = 6013,
  kDiagonalTile8Command = 6014,
  kCombiScreenCommand = 6015,
  kSupercellViewCommand = 6016,
  kModifiedRandomCommand = 6017,
  // Methods beyond the panel's buttons: the window's Methods menu and the
  // command line run them.
  kBlueNoise16Command = 6101,
  kBlueNoise32Command = 6102,
  kBlueNoise64Command = 6103,
  kCustomMatrixCommand = 6110,
  // Error diffusion, beside the panel's methods.
  kFloydSteinbergCommand = 6201,
  kJarvisJudiceNinkeCommand = 6202,
  kStuckiCommand = 6203,
  kAtkinsonCommand = 6204,
  kBurkesCommand = 6205,
  kSierraCommand = 6206,
  kSierraLiteCommand = 6207,
};

// Notification codes, the high half of a command. Only the preset list's are
// read: a selection change rewrites the level boxes, every code rebuilds the ranks.
enum NotificationCode : int {
  kButtonClicked = 0,
  kSelectionChange = 1,  // the user picked another preset
  kFocusGained = 3,
  kFocusLost = 4,
  kListOpened = 7,
  kListClosed = 8,
  kBoxChanged = 0x0300,  // a number box's text changed
};

}  // namespace tramelle
