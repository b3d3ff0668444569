"""Helpers shared by the end-to-end and package tests, one concern a module."""
