#pragma once
// Names in the order a file manager lists them: runs of digits compare by their value, the text
// between them by the locale's collation with letter case ignored. Qt's collator offers numeric
// ordering only where it is built with ICU, so the digit runs are compared here.
#include <QCollator>
#include <QString>

namespace tandrel {

class NaturalOrder {
public:
    NaturalOrder();
    // Negative, zero or positive as `a` sorts before, with or after `b`.
    int compare(const QString& a, const QString& b) const;
    bool operator()(const QString& a, const QString& b) const { return compare(a, b) < 0; }

private:
    QCollator collator_;
};

} // namespace tandrel
