#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

// Who is seen and where, as plain rules over values: the participants present (phone to user
// id), the roster of the six slot windows (slot to phone) and the pop-up users (phones in
// command order). It shows and reports nothing; the meeting controller does both with what
// the rules return.
//
// A participant is named by a phone: the first 11 characters of the display name, empty for a
// shorter name. Phones compare exactly.
//
// The agent uses it on the GUI thread only. Each collection keeps its own mutex so that it is
// always read whole, also by a caller on another thread; no operation holds two of them, so
// there is no order to keep between them.
class Roster final
{
public:
    static constexpr int slotCount = 6;

    Roster() = default;

    // The phone of a display name.
    static QString phoneOf(const QString& displayName);
    // Another device signed in with the local user's phone: it is not shown.
    static bool isOtherDevice(const QString& phone, bool isMyself, const QString& myPhone);

    // "showUsers": a phone that had a slot keeps it; the free slots are filled from the lowest,
    // the newcomers taken from the end of the list; newcomers beyond the free slots are dropped.
    void assignSlots(const QStringList& phones);
    // The slots in use, slot to phone.
    QMap<int, QString> slotAssignment() const;
    // The lowest slot holding the phone, -1 when none does.
    int slotOf(const QString& phone) const;

    // The pop-up list: duplicates kept from "setPopUsers", no limit on its length.
    void setPopUsers(const QStringList& phones);
    // False, and nothing changes, when the phone is listed already.
    bool addPopUser(const QString& phone);
    // Removes the first occurrence; false when the phone is not listed.
    bool removePopUser(const QString& phone);
    QStringList popUsers() const;
    bool isPopUser(const QString& phone) const;

    // One id per phone: a later arrival with the same phone replaces the id.
    void arrive(const QString& phone, unsigned int userId);
    // Forgets the first phone (in phone order) with the id and gives it; empty when none has it.
    QString leave(unsigned int userId);
    // 0 when the phone is not present.
    unsigned int userIdOf(const QString& phone) const;

private:
    mutable QMutex slotUsersMutex;
    QMap<int, QString> slotUsers;
    mutable QMutex popUserListMutex;
    QStringList popUserList;
    mutable QMutex userIdsMutex;
    QMap<QString, unsigned int> userIds;

    Q_DISABLE_COPY(Roster)
};
