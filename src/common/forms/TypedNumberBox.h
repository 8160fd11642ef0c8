#pragma once
// A spin box that takes any whole number of up to nine digits as it is typed, also one outside
// its range. A plain spin box drops the keystroke that leaves the range (25 typed into a box
// of 5 to 20 shows "2"), so the box would hold a number the user never typed. What becomes of
// a number outside the range when the edit ends is the owner's choice: fixup() sets it to the
// nearest limit, or the window refuses it naming the range.

#include <QSpinBox>

namespace duvo {

class TypedNumberBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &text, int &pos) const override;
};

} // namespace duvo
