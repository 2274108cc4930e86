#include "widgets/Accessible.h"

#include <QString>

#include <gtest/gtest.h>

// A caption as a screen reader and the text measures take it: without the
// mark of its mnemonic, a doubled mark being one ampersand.
TEST(WithoutMnemonic, TakesOutTheMarkAndKeepsADoubledOne)
{
    struct Case {
        const char* text;
        const char* plain;
    };
    for (const Case& c :
         {Case{"Zr&uš vše", "Zruš vše"}, Case{"&Čtení", "Čtení"}, Case{"Tlačítka && relé", "Tlačítka & relé"},
          Case{"&&&Konec", "&Konec"}, Case{"konec&", "konec&"}, Case{"", ""}, Case{"bez", "bez"}})
        EXPECT_EQ(withoutMnemonic(QString::fromUtf8(c.text)), QString::fromUtf8(c.plain)) << c.text;
}
