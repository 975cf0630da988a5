#pragma once

// Common part of every object the simulated SDK hands out. Objects are never freed while a
// caller may still hold them: releasing or destroying one only marks it, and every later call
// on it is refused. Their memory goes at the next reset.

class SimObject
{
public:
    explicit SimObject(const char* name) : objectName(name) {}
    virtual ~SimObject() = default;

    const char* name() const { return objectName; }
    bool isReleased() const { return released; }
    // Services also release what they handed out.
    virtual void markReleased() { released = true; }

private:
    const char* objectName;
    bool released = false;
};
