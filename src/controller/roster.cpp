#include "controller/roster.h"

#include <QMutexLocker>

namespace {

const int phoneLength = 11;

} // namespace

QString Roster::phoneOf(const QString& displayName)
{
    return displayName.size() >= phoneLength ? displayName.left(phoneLength) : QString();
}

bool Roster::isOtherDevice(const QString& phone, bool isMyself, const QString& myPhone)
{
    return phone == myPhone && !isMyself;
}

void Roster::assignSlots(const QStringList& phones)
{
    QMutexLocker lock(&slotUsersMutex);
    const QMap<int, QString> previous = slotUsers;
    slotUsers.clear();
    QStringList newcomers;
    for (const QString& phone : phones) {
        const int slot = previous.key(phone, -1);
        if (slot != -1) {
            slotUsers.insert(slot, phone);
        } else {
            newcomers.append(phone);
        }
    }
    for (int slot = 0; slot < slotCount && !newcomers.isEmpty(); ++slot) {
        if (!slotUsers.contains(slot)) {
            slotUsers.insert(slot, newcomers.takeLast());
        }
    }
}

QMap<int, QString> Roster::slotAssignment() const
{
    QMutexLocker lock(&slotUsersMutex);
    return slotUsers;
}

int Roster::slotOf(const QString& phone) const
{
    QMutexLocker lock(&slotUsersMutex);
    return slotUsers.key(phone, -1);
}

void Roster::setPopUsers(const QStringList& phones)
{
    QMutexLocker lock(&popUserListMutex);
    popUserList = phones;
}

bool Roster::addPopUser(const QString& phone)
{
    QMutexLocker lock(&popUserListMutex);
    if (popUserList.contains(phone)) {
        return false;
    }
    popUserList.append(phone);
    return true;
}

bool Roster::removePopUser(const QString& phone)
{
    QMutexLocker lock(&popUserListMutex);
    const int at = popUserList.indexOf(phone);
    if (at == -1) {
        return false;
    }
    popUserList.removeAt(at);
    return true;
}

QStringList Roster::popUsers() const
{
    QMutexLocker lock(&popUserListMutex);
    return popUserList;
}

bool Roster::isPopUser(const QString& phone) const
{
    QMutexLocker lock(&popUserListMutex);
    return popUserList.contains(phone);
}

void Roster::arrive(const QString& phone, unsigned int userId)
{
    QMutexLocker lock(&userIdsMutex);
    userIds.insert(phone, userId);
}

QString Roster::leave(unsigned int userId)
{
    QMutexLocker lock(&userIdsMutex);
    for (auto it = userIds.begin(); it != userIds.end(); ++it) {
        if (it.value() == userId) {
            const QString phone = it.key();
            userIds.erase(it);
            return phone;
        }
    }
    return QString();
}

unsigned int Roster::userIdOf(const QString& phone) const
{
    QMutexLocker lock(&userIdsMutex);
    return userIds.value(phone, 0);
}
