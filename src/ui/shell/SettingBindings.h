#pragma once
// Controls that show one setting and write it when the user changes them, and follow the setting
// when it changes elsewhere.
class QCheckBox;
class QComboBox;
class QSpinBox;

namespace tandrel {

class UserDefaults;

void bindCheckBox(QCheckBox* box, UserDefaults& defaults, const char* key);
void bindSpinBox(QSpinBox* box, UserDefaults& defaults, const char* key);
// The entry whose data is the stored integer, the first one for any other value.
void bindComboBox(QComboBox* box, UserDefaults& defaults, const char* key);

} // namespace tandrel
