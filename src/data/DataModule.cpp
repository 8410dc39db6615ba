#include "DataModule.h"

#include "ConnectionSettings.h"

TDataModule1* DataModule1 = nullptr;

TDataModule1::TDataModule1(const ConnectionSettings& settings) {
    IBDatabase1.attach(settings.DatabaseName, settings.user_name, settings.password,
                       settings.sql_role_name);
    IBTransaction1.StartTransaction();
    // The windows build their record sets after this by the database's own choices.
    IBDatabase1.setOptions(DatabaseOptions::read(IBDatabase1, IBTransaction1));
    DataModule1 = this;
}

TDataModule1::~TDataModule1() {
    if (DataModule1 == this)
        DataModule1 = nullptr;
    IBTransaction1.end();
    IBDatabase1.detach();
}
