/*
 * Turns five picture settings into integer slider positions and back. The constructor converts the
 * given tone and strength to positions, and from then on the sliders hold the only copy of the
 * settings: the labels, the getters and the preview signal all read them through one conversion. A
 * slider change refreshes the labels at once and starts a single-shot timer, whose timeout emits
 * the settings as they stand then.
 */
#include "app/qt/adjustdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dither/strength.h"

namespace tramelle {
namespace {

constexpr double kStep = 100;  // slider positions per unit

// Gamma's slider runs over -100..100 for 10 ^ (position / 100).
double GammaAt(int position) {
  // Rounded to two decimals, so the value used is the one the label shows: position 30 gives
  // 1.9953, hence 2.00.
  const double gamma = std::round(std::pow(10.0, position / kStep) * kStep) / kStep;
  return std::clamp(gamma, kMinGamma, kMaxGamma);
}

// Inverse of GammaAt to the nearest position: 2.5 gives 39.79, so position 40, which reads back as
// 2.51. Clamping comes first because the logarithm needs a positive value.
int GammaPosition(double gamma) {
  return static_cast<int>(std::lround(std::log10(std::clamp(gamma, kMinGamma, kMaxGamma)) * kStep));
}

// Rounds rather than truncates, since a product such as 0.29 * 100 can fall just below 29 in
// floating point.
int Position(double value) { return static_cast<int>(std::lround(value * kStep)); }

}  // namespace

AdjustDialog::AdjustDialog(const Tone& tone, double strength, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Adjust"));
  // The rows must stay in the order of Setting, because the row index also picks the slider, the
  // label and the conversion in value().
  const struct {
    const char* label;
    const char* tip;
    int low, high, position;
  } rows[kSettings] = {
      {QT_TR_NOOP("&Brightness"), QT_TR_NOOP("-1..1, 0 leaves it: v + B"), -100, 100,
       Position(tone.brightness)},
      {QT_TR_NOOP("&Contrast"), QT_TR_NOOP("-1..1, 0 leaves it: 0.5 + (v - 0.5) (1 + C) / (1 - C)"),
       -100, 100, Position(tone.contrast)},
      {QT_TR_NOOP("&Gamma"), QT_TR_NOOP("0.1..10, 1 leaves it: v ^ (1 / G)"), -100, 100,
       GammaPosition(tone.gamma)},
      {QT_TR_NOOP("Sa&turation"), QT_TR_NOOP("0..4, 1 leaves it: luma + S (v - luma)"), 0, 400,
       Position(tone.saturation)},
      {QT_TR_NOOP("&Strength"),
       QT_TR_NOOP("0..1, 1 leaves it: how far each method's threshold or diffused error moves "
                  "a value; 0 maps to the nearest level"),
       0, 100, Position(strength)},
  };
  preview_timer_ = new QTimer(this);
  preview_timer_->setSingleShot(true);
  preview_timer_->setInterval(kPreviewInterval);
  connect(preview_timer_, &QTimer::timeout, this,
          [this] { emit adjusted(this->tone(), this->strength()); });
  auto* form = new QFormLayout;
  for (int i = 0; i < kSettings; ++i) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    // The range goes in before the value, which QSlider would otherwise clamp to its default
    // 0..99.
    slider->setRange(rows[i].low, rows[i].high);
    slider->setValue(rows[i].position);
    slider->setToolTip(tr(rows[i].tip));
    slider->setMinimumWidth(240);
    auto* shown = new QLabel(this);
    shown->setMinimumWidth(40);
    sliders_[static_cast<std::size_t>(i)] = slider;
    values_[static_cast<std::size_t>(i)] = shown;
    auto* row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(shown);
    form->addRow(tr(rows[i].label), row);
    // Connected only after setValue, so filling in the start values triggers no preview and
    // noteChange never runs while later sliders are still null.
    connect(slider, &QSlider::valueChanged, this, &AdjustDialog::noteChange);
  }
  for (int i = 0; i < kSettings; ++i) {
    values_[static_cast<std::size_t>(i)]->setText(
        QString::number(value(static_cast<Setting>(i)), 'f', 2));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &AdjustDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &AdjustDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

double AdjustDialog::value(Setting setting) const {
  const int position = sliders_[setting]->value();
  return setting == kGamma ? GammaAt(position) : position / kStep;
}

Tone AdjustDialog::tone() const {
  return {.brightness = value(kBrightness),
          .contrast = value(kContrast),
          .gamma = value(kGamma),
          .saturation = value(kSaturation)};
}

double AdjustDialog::strength() const { return value(kStrength); }

QString AdjustDialog::valueText(Setting setting) const { return values_[setting]->text(); }

// The preview waits for the interval after the first change, taking every
// change until then with it.
void AdjustDialog::noteChange() {
  for (int i = 0; i < kSettings; ++i) {
    values_[static_cast<std::size_t>(i)]->setText(
        QString::number(value(static_cast<Setting>(i)), 'f', 2));
  }
  // A running timer is left alone; restarting it at each change would hold the preview back until
  // the slider paused.
  if (!preview_timer_->isActive()) preview_timer_->start();
}

}  // namespace tramelle
