import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { PagePlaceholder } from './PagePlaceholder';
import './styles.css';

const root = document.getElementById('root');
if (!root) throw new Error('index.html lacks #root');

createRoot(root).render(
  <StrictMode>
    <PagePlaceholder />
  </StrictMode>,
);
