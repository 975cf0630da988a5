#pragma once

// What the share controller needs of the meeting it runs in: whether a user is the local user
// (by phone), and that the dialog with another participant's share was shown or hidden.
class ShareOwner
{
public:
    virtual bool isMyself(unsigned int userId) = 0;
    virtual void reportShareDialog(unsigned int userId, bool shown) = 0;

protected:
    ~ShareOwner() = default;
};
