#include "ui/DataInspectorPanel.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/HexPane.h"
#include "workbench/DigitGrouping.h"

namespace zelvo {

namespace {

// Lengths, offsets and counts in decimal, as every figure of the window is written.
QString Grouped(std::uint64_t value) { return QString::fromStdString(GroupDigits(static_cast<std::size_t>(value))); }

}  // namespace

DataInspectorPanel::DataInspectorPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("bytesInspector"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QStringLiteral("<b>Data inspector</b>"), this);
  layout->addWidget(title);
  offset_ = new QLabel(this);
  offset_->setObjectName(QStringLiteral("bytesInspectorOffset"));
  offset_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(offset_);

  const std::vector<InspectorLine> lines = InspectAt(ByteSpan(), 0);
  table_ = new QTableWidget(static_cast<int>(lines.size()), 2, this);
  table_->setObjectName(QStringLiteral("bytesInspectorValues"));
  table_->setHorizontalHeaderLabels({QStringLiteral("little-endian"), QStringLiteral("big-endian")});
  QStringList types;
  for (const InspectorLine& line : lines) types << QString::fromStdString(line.type);
  table_->setVerticalHeaderLabels(types);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFont(HexFont());
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  for (int r = 0; r < table_->rowCount(); ++r)
    for (int c = 0; c < 2; ++c) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(r, c, item);
    }
  table_->setMinimumWidth(table_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 48);
  layout->addWidget(table_, 1);

  auto* form = new QFormLayout;
  recordLength_ = new QSpinBox(this);
  recordLength_->setObjectName(QStringLiteral("bytesInspectorRecordLength"));
  recordLength_->setRange(0, 1 << 20);
  recordLength_->setSpecialValueText(QStringLiteral("none"));
  recordLength_->setSuffix(QStringLiteral(" bytes"));
  // Grouped with "," as every length of the view is, whatever the system's locale.
  QLocale grouped = QLocale::c();
  grouped.setNumberOptions(QLocale::DefaultNumberOptions);
  recordLength_->setLocale(grouped);
  recordLength_->setGroupSeparatorShown(true);
  recordLength_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(recordLength_, &QSpinBox::valueChanged, this, &DataInspectorPanel::recordLengthChanged);
  form->addRow(QStringLiteral("Record length:"), recordLength_);
  record_ = new QLabel(this);
  record_->setObjectName(QStringLiteral("bytesInspectorRecord"));
  form->addRow(QStringLiteral("Record:"), record_);
  element_ = new QLabel(this);
  element_->setObjectName(QStringLiteral("bytesInspectorElement"));
  element_->setWordWrap(true);
  element_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(QStringLiteral("Detected:"), element_);
  layout->addLayout(form);
}

void DataInspectorPanel::Show(const QString& side, ByteSpan bytes, std::optional<std::size_t> offset,
                              const std::optional<InspectedLayout>& layout) {
  if (!offset || *offset >= bytes.size()) {
    offset_->setText(QStringLiteral("No cursor: click a byte"));
    for (int r = 0; r < table_->rowCount(); ++r)
      for (int c = 0; c < 2; ++c) table_->item(r, c)->setText(QString());
    record_->clear();
    element_->clear();
    return;
  }
  offset_->setText(
      QStringLiteral("%1 offset %2 (0x%3)").arg(side, Grouped(*offset), QString::number(*offset, 16).toUpper()));
  const std::vector<InspectorLine> lines = InspectAt(bytes, *offset);
  for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
    table_->item(r, 0)->setText(QString::fromStdString(lines[static_cast<std::size_t>(r)].little));
    table_->item(r, 1)->setText(QString::fromStdString(lines[static_cast<std::size_t>(r)].big));
  }
  const auto length = static_cast<std::size_t>(recordLength_->value());
  if (const auto place = RecordPlaceOf(*offset, length))
    record_->setText(
        QStringLiteral("%1, byte %2 of %3").arg(Grouped(place->record), Grouped(place->field), Grouped(length)));
  else
    record_->setText(length == 0 ? QStringLiteral("set a record length") : QString());
  if (!layout) {
    element_->setText(QStringLiteral("no layout detected"));
    return;
  }
  const auto element = ElementAt(bytes, *offset, layout->width, layout->order, layout->headerLength);
  const QString reason = QString::fromStdString(layout->reason);
  if (!element) {
    element_->setText(reason + QStringLiteral(": no whole element here"));
    return;
  }
  element_->setText(QStringLiteral("%1: element at 0x%2 = %3")
                        .arg(reason, QString::number(element->start, 16).toUpper(), QString::number(element->value)));
}

QString DataInspectorPanel::Value(const QString& type, int column) const {
  for (int r = 0; r < table_->rowCount(); ++r)
    if (table_->verticalHeaderItem(r)->text() == type) return table_->item(r, column)->text();
  return {};
}

QString DataInspectorPanel::OffsetText() const { return offset_->text(); }
QString DataInspectorPanel::RecordText() const { return record_->text(); }
QString DataInspectorPanel::ElementText() const { return element_->text(); }

}  // namespace zelvo
