#pragma once
// Names of stored-settings keys shared by several components.

#include <string>

struct GameEnums {
    static inline const std::string totalCoins = "totalCoins";
    static inline const std::string charactersBought = "vehicleBought";
    static inline const std::string upgradesAvailable = "_upgradesAvail";
    static inline const std::string keysCollected = "_keysCollected";
};
