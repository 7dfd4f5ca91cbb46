#pragma once

#include <QString>

namespace app::commands {

// The law texts and help files: files of the installation's SYS folder, opened with the
// desktop's program for them. Only names of files inside the SYS folder are opened; a name
// with a folder part (or "..") is refused.

struct LawText
{
    const char16_t *baseName;
    const char16_t *caption;   // of the box when the file is missing
    const char16_t *missingText;
};

inline constexpr LawText kBauGB{u"BAUGB", u"BauGB", u"Ich habe die Datei für das BauGB nicht gefunden!"};
inline constexpr LawText kBauNVO{u"BauNVO", u"BauNVO", u"Ich habe die Datei für die Baunutzungsverordnung nicht gefunden!"};
inline constexpr LawText kBNatSchG{u"BNATSCHG", u"BNatSchG",
                                   u"Ich habe die Datei für das Bundesnaturschutz-Gesetz nicht gefunden!"};
inline constexpr LawText kBauGBMassnahmenG{u"BAUGBMAS", u"BauGBMas",
                                           u"Ich habe die Datei für das BauGB-Massnahmen Gesetz nicht gefunden!"};

// The help file a name stands for in the SYS folder: a name without a three-letter
// extension gets ".CHM", else ".HLP", whichever exists first. Empty when the name leaves the
// folder or no such file exists.
QString helpFilePath(const QString &sysFolder, const QString &name);

// SHOWHELPFILE: opens the help file; false when it was refused, missing, or the desktop
// could not open it, which a box then says as for the menu's law texts.
bool SHOWHELPFILE(const QString &workDirectory, const QString &name);

// Opens the law text (".CHM" before ".HLP"); when neither exists, a box without owner with
// the SYS folder on the first line and the law's text on the second.
void openLawText(const QString &workDirectory, const LawText &law);

inline void GESETZEBAUGB(const QString &workDirectory) { openLawText(workDirectory, kBauGB); }
inline void GESETZEBAUNVO(const QString &workDirectory) { openLawText(workDirectory, kBauNVO); }
inline void GESETZEBNATSCHG(const QString &workDirectory) { openLawText(workDirectory, kBNatSchG); }
inline void GESETZEBAUGBMASSNAHMENG(const QString &workDirectory) { openLawText(workDirectory, kBauGBMassnahmenG); }

// The catalogue's help: a help file of the SYS folder and its topics. The desktop's viewer
// for help files takes no topic, so every display request opens the help file itself.
class ZI25REDA
{
public:
    ZI25REDA(QString helpFile, QString helpFolder);

    // Opens the help file (the topic cannot be handed to the viewer).
    void DISPLAYTOPIC(const QString &topic = {});

    enum class Request { None, ALink, Keyword, ContextId, Topic };
    // Which display a request text asks for: its first three characters, in upper case,
    // are "AL_", "KL_", "ID_" or "FI_"; shorter texts and other prefixes ask for nothing.
    static Request requestKind(const QString &request);
    // Carries out a request: every known kind opens the help file.
    void HHREQUEST(const QString &request);

private:
    QString m_helpFile;
    QString m_helpFolder;
};

} // namespace app::commands
