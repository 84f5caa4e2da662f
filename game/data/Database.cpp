#include "data/Database.h"

#include "data/DatabaseFile.h"

Game_Database::Game_Database() { DatabaseFileVersion = DATABASE_VERSION; }

Game_Database SystemDatabase;
Game_Database UserDatabase;
Game_Database ChangeableDatabase;
