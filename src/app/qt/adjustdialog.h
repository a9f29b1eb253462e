// Image > Adjust...: the command line's --brightness, --contrast, --gamma,
// --saturation and --strength as sliders over their ranges.
//
// Brightness and contrast run over -1..1 and saturation over 0..4 in steps
// of 0.01, gamma over 0.1..10 in even steps of its logarithm (1 in the
// middle) rounded to 0.01, and strength over 0..1 in steps of 0.01. While a
// slider moves the dialog emits `adjusted` with every setting, at most once
// per kPreviewInterval however fast the slider sends its values, so that the
// caller can render a preview without falling behind; the last values are
// always emitted. OK keeps the settings; the caller restores its own on
// Cancel.
#pragma once

#include <QDialog>
#include <array>

#include "surface/tone.h"

class QLabel;
class QSlider;
class QTimer;

namespace tramelle {

class AdjustDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPreviewInterval = 30;  // ms

  enum Setting { kBrightness, kContrast, kGamma, kSaturation, kStrength, kSettings };

  AdjustDialog(const Tone& tone, double strength, QWidget* parent);

  Tone tone() const;
  double strength() const;
  QSlider* slider(Setting setting) const { return sliders_[setting]; }
  // The value shown beside a slider.
  QString valueText(Setting setting) const;

 signals:
  void adjusted(const Tone& tone, double strength);

 private:
  double value(Setting setting) const;
  void noteChange();

  std::array<QSlider*, kSettings> sliders_{};
  std::array<QLabel*, kSettings> values_{};
  QTimer* preview_timer_ = nullptr;
};

}  // namespace tramelle
