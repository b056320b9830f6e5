// Sizes and positions in logical (CSS) pixels or physical (device) pixels.
// Physical values are whole pixels; logical ones may be fractional.

export class LogicalSize {
  readonly type = 'Logical';
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}

  toPhysical(scaleFactor: number): PhysicalSize {
    return new PhysicalSize(
      Math.round(this.width * scaleFactor),
      Math.round(this.height * scaleFactor),
    );
  }
}

export class PhysicalSize {
  readonly type = 'Physical';
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}

  toLogical(scaleFactor: number): LogicalSize {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
  }
}

export class LogicalPosition {
  readonly type = 'Logical';
  constructor(
    readonly x: number,
    readonly y: number,
  ) {}

  toPhysical(scaleFactor: number): PhysicalPosition {
    return new PhysicalPosition(Math.round(this.x * scaleFactor), Math.round(this.y * scaleFactor));
  }
}

export class PhysicalPosition {
  readonly type = 'Physical';
  constructor(
    readonly x: number,
    readonly y: number,
  ) {}

  toLogical(scaleFactor: number): LogicalPosition {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
  }
}
