#pragma once

#include <memory>
#include <string>

#include "engine/backend/Backend.h"
#include "engine/scene/Director.h"
#include "engine/platform/View.h"

// Points the director at a software image of width x height pixels with the design
// resolution at the same size, so a test can read back what a frame drew. nullptr (and
// `error`) when the backend cannot be made.
inline std::unique_ptr<qe::Backend> OpenSoftwareStage(int width, int height, std::string& error)
{
    qe::BackendConfig config;
    config.render = qe::RenderMode::Software;
    config.width = width;
    config.height = height;
    auto backend = qe::Backend::create(config, error);
    if (!backend) return nullptr;
    qe::Director* director = qe::Director::getInstance();
    director->setView(qe::View::createWithRect("test", qe::Rect(0, 0, float(width), float(height))));
    director->setDesignResolutionSize(float(width), float(height), qe::ResolutionPolicy::NoBorder);
    return backend;
}
