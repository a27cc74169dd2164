// A read-only number in a window: a label that keeps its value and shows it in its format,
// fitted to its width (see FitNumber) whenever the value or the width changes.
#pragma once

#include <QLabel>
#include <functional>
#include <string>

namespace zan {

class NumericLabel : public QLabel {
  Q_OBJECT

 public:
  using Format = std::function<std::string(double)>;

  explicit NumericLabel(Format format = {}, QWidget* parent = nullptr);
  explicit NumericLabel(QWidget* parent) : NumericLabel(Format{}, parent) {}

  // Shows a value in the label's own format.
  void SetValue(double value);
  // Shows a value whose format the caller chose (`whole`: the value in that format).
  void SetValue(double value, std::string whole);
  // Shows a text that is not a number (empty, or "-" for a value that does not exist).
  void SetPlaceholder(const QString& text);
  double Value() const { return value_; }
  // Room for the whole value in its own format: layouts shorten it only when they must.
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Refit();

  Format format_;
  double value_ = 0.0;
  std::string whole_;
  bool hasValue_ = false;
};

}  // namespace zan
