/*
 * Lets a spin box keep any typed run of digits by turning the base class's Invalid into
 * Intermediate.
 */
#include "common/forms/TypedNumberBox.h"

#include <algorithm>

namespace duvo {

QValidator::State TypedNumberBox::validate(QString &text, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(text, pos);
    if (state != QValidator::Invalid)
        return state;
    const QString typed = text.trimmed();
    // Only 1 to 9 digits with no sign pass; anything else keeps the base answer.
    const bool number = !typed.isEmpty() && typed.size() <= 9
                        && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); });
    return number ? QValidator::Intermediate : state;
}

} // namespace duvo
