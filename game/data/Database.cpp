/*
 * Creates the three shared databases, each starting with no tables and the changeable kind.
 */
#include "data/Database.h"

#include "data/DatabaseFile.h"
#include "data/SaveBuffer.h"

Game_Database::Game_Database() {
    DatabaseFileVersion = DATABASE_VERSION;
    SaveBuffer.DatabaseFlag = false;
}

Game_Database SystemDatabase;
Game_Database UserDatabase;
Game_Database ChangeableDatabase;
