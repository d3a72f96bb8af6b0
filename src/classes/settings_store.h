// What the table managers need of the settings record `ini`: open it (read tezdesk.xml of the
// program folder into the record), save it (write the record and its schema file back) and
// close it. The settings module provides the store; start-up installs it in globals().settings.
// Each manager keeps its own `ini_opened` flag over the one record.
#pragma once

namespace tez {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Reads the settings file into the record (replacing what it held). Throws AppError.
    virtual void open() = 0;
    // Writes the record to the settings file and its schema beside it. Throws AppError.
    virtual void save() = 0;
    // Closes the record (nothing is written).
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

} // namespace tez
