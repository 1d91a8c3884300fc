#include "ui/playermanager/NaturalOrder.h"

namespace tandrel {

namespace {

// The run of digits or of other characters that starts at `from`.
QStringView runAt(const QString& text, qsizetype from) {
    const bool digits = text[from].isDigit();
    qsizetype end = from;
    while (end < text.size() && text[end].isDigit() == digits)
        ++end;
    return QStringView(text).mid(from, end - from);
}

int compareNumbers(QStringView a, QStringView b) {
    while (a.size() > 1 && a[0] == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b[0] == u'0')
        b = b.mid(1);
    // Equal lengths without leading zeros compare as numbers by their digits.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

NaturalOrder::NaturalOrder() {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

int NaturalOrder::compare(const QString& a, const QString& b) const {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        auto left = runAt(a, i);
        auto right = runAt(b, j);
        const bool numbers = left[0].isDigit() && right[0].isDigit();
        const int order = numbers ? compareNumbers(left, right) : collator_.compare(left, right);
        if (order != 0)
            return order;
        i += left.size();
        j += right.size();
    }
    return i < a.size() ? 1 : (j < b.size() ? -1 : 0);
}

} // namespace tandrel
