/*
 * Asks for a target size, a fit, a background and a canvas scale, and shows the resulting sizes or
 * the reason for a refusal while the user types. The widgets hold the state: request and problem
 * parse the text fields afresh at each call, with the same Side helper and colour test.
 * showOutcome runs when a text field or the scale changes and writes the label; accept asks
 * problem again and closes the dialog only when it is empty.
 */
#include "app/qt/resizedialog.h"

#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tramelle {
namespace {

constexpr int kMaxScale = 64;  // as --scale takes

struct FitChoice {
  Fit fit;
  const char* name;
};
// The combo box gets its items in this order, and request looks the fit up here by the current
// index.
constexpr FitChoice kFits[] = {
    {Fit::kContain, "contain"}, {Fit::kCover, "cover"}, {Fit::kStretch, "stretch"}};

QString ColourName(ColourWord colour) {
  return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)).name();
}

// A whole side of 1..max_edge, 0 for an empty field, nothing for anything else.
std::optional<int> Side(const QLineEdit& edit) {
  const QString text = edit.text().trimmed();
  if (text.isEmpty()) return 0;
  bool whole = false;
  const int n = text.toInt(&whole);
  // So 640 gives 640, an empty field 0, and 0 or 12a nothing; callers must tell 0 from nothing.
  if (!whole || n < 1 || n > SizeLimits{}.max_edge) return std::nullopt;
  return n;
}

}  // namespace

ResizeDialog::ResizeDialog(PixelSize read, PixelSize source,
                           const std::optional<ResizeRequest>& current, QWidget* parent)
    : QDialog(parent), read_(read), source_(source) {
  setWindowTitle(tr("Resize"));
  const ResizeRequest start = current.value_or(ResizeRequest{});
  const auto side_edit = [this](int side) {
    auto* edit = new QLineEdit(side > 0 ? QString::number(side) : QString(), this);
    edit->setPlaceholderText(tr("keep the aspect"));
    edit->setValidator(new QIntValidator(1, SizeLimits{}.max_edge, edit));
    // Connected after the initial text is set. outcome_ is created later, so no connected field
    // may change before then, or showOutcome would run without its label.
    connect(edit, &QLineEdit::textChanged, this, &ResizeDialog::showOutcome);
    return edit;
  };
  width_ = side_edit(start.width);
  height_ = side_edit(start.height);
  fit_ = new QComboBox(this);
  for (const FitChoice& choice : kFits) {
    fit_->addItem(QString::fromLatin1(choice.name));
    if (choice.fit == start.fit) fit_->setCurrentIndex(fit_->count() - 1);
  }
  fit_->setToolTip(
      tr("contain: the whole picture, padded with the background; cover: the box filled, the "
         "rest cut off evenly; stretch: each side scaled on its own"));
  background_ = new QLineEdit(ColourName(start.background), this);
  background_->setToolTip(tr("What contain pads with: a colour name or #RRGGBB"));
  connect(background_, &QLineEdit::textChanged, this, &ResizeDialog::showOutcome);
  auto* choose = new QPushButton(tr("Choose..."), this);
  connect(choose, &QPushButton::clicked, this, &ResizeDialog::chooseBackground);
  auto* background_row = new QHBoxLayout;
  background_row->addWidget(background_, 1);
  background_row->addWidget(choose);
  scale_ = new QSpinBox(this);
  // Raises the spin box from its default 0 to 1 before the connection below, so this change calls
  // nothing.
  scale_->setRange(1, kMaxScale);
  scale_->setSuffix(QStringLiteral("x"));
  scale_->setToolTip(tr("Enlarges the rendered canvas, every pixel a square block"));
  connect(scale_, &QSpinBox::valueChanged, this, &ResizeDialog::showOutcome);
  outcome_ = new QLabel(this);
  outcome_->setTextFormat(Qt::PlainText);

  auto* form = new QFormLayout;
  form->addRow(tr("&Width:"), width_);
  form->addRow(tr("&Height:"), height_);
  form->addRow(tr("&Fit:"), fit_);
  form->addRow(tr("&Background:"), background_row);
  form->addRow(tr("&Scale the canvas:"), scale_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &ResizeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ResizeDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(outcome_);
  layout->addWidget(buttons);
  showOutcome();
}

std::optional<ResizeRequest> ResizeDialog::request() const {
  const std::optional<int> width = Side(*width_);
  const std::optional<int> height = Side(*height_);
  const QColor background(background_->text().trimmed());
  // Two empty sides ask for no resize and give the same empty result as a bad field; problem tells
  // the two apart.
  if (!width || !height || (*width == 0 && *height == 0) || !background.isValid()) return {};
  // An index of -1, which a combo box has with nothing chosen, falls back to the first fit,
  // contain.
  return ResizeRequest{
      .width = *width,
      .height = *height,
      .fit = kFits[std::max(0, fit_->currentIndex())].fit,
      .background = PackColour(background.red(), background.green(), background.blue())};
}

int ResizeDialog::scale() const { return scale_->value(); }

QString ResizeDialog::problem() const {
  if (!Side(*width_) || !Side(*height_)) {
    return tr("The width and the height are whole numbers from 1 to %1, or empty")
        .arg(SizeLimits{}.max_edge);
  }
  if (!QColor(background_->text().trimmed()).isValid())
    return tr("The background is a colour name or #RRGGBB");
  // Checked last, since pictureSize gives the resized size only once the fields parse; the scale
  // is judged against the size after resizing.
  if (const Status status = CheckScale(pictureSize(), scale()); !status.ok())
    return QString::fromStdString(status.english());
  return {};
}

// The size the source will have.
PixelSize ResizeDialog::pictureSize() const {
  const std::optional<ResizeRequest> asked = request();
  // Without a request the size is source_; with one it is worked out from read_, so it does not
  // build on source_.
  return asked ? ResizeBox(read_, *asked) : source_;
}

QString ResizeDialog::outcome() const { return outcome_->text(); }

void ResizeDialog::showOutcome() {
  QString text = problem();
  if (text.isEmpty()) {
    const PixelSize box = pictureSize();
    text = tr("The picture: %1 x %2").arg(box.width).arg(box.height);
    // A 320 x 200 picture at scale 3 is shown with a canvas of 960 x 600; at scale 1 the two are
    // equal and one is enough.
    if (scale() > 1)
      text += tr(", the canvas: %1 x %2").arg(box.width * scale()).arg(box.height * scale());
  }
  outcome_->setText(text);
}

void ResizeDialog::chooseBackground() {
  const QColor chosen =
      QColorDialog::getColor(QColor(background_->text().trimmed()), this, tr("Background"));
  // Cancelling returns an invalid colour and leaves the field as it was; otherwise a changed text
  // runs showOutcome through textChanged.
  if (chosen.isValid()) background_->setText(chosen.name());
}

void ResizeDialog::accept() {
  // Two empty sides are no problem, so the dialog can be accepted while request returns nothing.
  if (!problem().isEmpty()) return;  // the reason shows beside the fields
  QDialog::accept();
}

}  // namespace tramelle
