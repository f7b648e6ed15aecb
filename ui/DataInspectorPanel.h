// The data inspector beside the Bytes view: the values at the cursor of the
// selected side (workbench/DataInspector) in both byte orders, the offset in
// decimal and hex, where it falls in records of an editable length, and the
// element of the layout detected for that buffer.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "core/CodecTypes.h"
#include "workbench/DataInspector.h"

class QLabel;
class QSpinBox;
class QTableWidget;

namespace zelvo {

// The element a detected layout makes of a buffer: its width, byte order and
// header, and the layout's own words.
struct InspectedLayout {
  std::size_t width = 1;
  ByteOrder order = ByteOrder::Little;
  std::size_t headerLength = 0;
  std::string reason;
};

class DataInspectorPanel : public QWidget {
  Q_OBJECT

 public:
  explicit DataInspectorPanel(QWidget* parent = nullptr);

  // Shows the values of `bytes` at `offset` (nothing: no cursor).
  void Show(const QString& side, ByteSpan bytes, std::optional<std::size_t> offset,
            const std::optional<InspectedLayout>& layout);
  // The text of a cell: row by type ("uint16"), column 0 little-endian, 1 big-endian.
  QString Value(const QString& type, int column) const;
  QString OffsetText() const;
  QString RecordText() const;
  QString ElementText() const;
  QSpinBox* RecordLength() const { return recordLength_; }

 signals:
  void recordLengthChanged(int length);

 private:
  QLabel* offset_ = nullptr;
  QTableWidget* table_ = nullptr;
  QSpinBox* recordLength_ = nullptr;
  QLabel* record_ = nullptr;
  QLabel* element_ = nullptr;
};

}  // namespace zelvo
